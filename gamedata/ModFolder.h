#pragma once
// A mod's files found as the game on Windows finds them: names compared
// without case, "\" and "/" alike.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DataFile.h"
#include "base/FileView.h"

namespace quorin {

class TModFolder {
public:
    explicit TModFolder(std::string root);
    const std::string& Root() const { return root_; }

    // A path below the root, with "/", that opens the file whose name is
    // relative but for case, or nothing when no file has that name: as the
    // disk spells it where the system tells case apart.
    std::optional<std::string> Find(std::string_view relative) const;
    // The first of places the mod has, found as Find finds it.
    std::optional<std::string> FindFirst(const std::vector<std::string>& places) const;
    // The path of a file below the root, for opening it.
    std::string PathOf(std::string_view relative) const;
    // The file's bytes; raises EDataFileError naming relative when it cannot be read.
    std::string Read(std::string_view relative) const;
    // The data file's bytes; raises EDataFileError when it is missing or cannot be read.
    std::string ReadDataBytes(TDataFileKind kind) const;
    // The same for reading through once, mapped where the system can; raises as ReadDataBytes.
    TFileView ViewDataBytes(TDataFileKind kind) const;
    // The data file decoded; raises EDataFileError when it is missing or not in its encoding.
    TDataText ReadDataFile(TDataFileKind kind) const;

private:
    struct TName {
        std::string OnDisk;
        bool Folder = false; // a folder, or a link to one
        bool File = false;   // a regular file, or a link to one
    };
    using TListing = std::unordered_map<std::string, TName>; // by the name in lower case
    struct TKinds {
        bool Folder = false;
        bool File = false;
    };
    enum class TWalk { Found, Absent, Respelt, Unlisted };

    // Calls take(name, kinds) with each name in the folder as the system
    // gives them, until it returns false; kinds() gives the name's TKinds,
    // which costs a look at the disk for a link.
    template <class Take>
    void ForEachName(const std::string& folder, Take take) const;
    // A folder's names, listed once: a mod is not changed while it is read.
    const TListing& Listing(const std::string& folder) const;
    // The folder's entry for name but for case, from its listing, or read
    // through for it alone the first time the folder is asked about.
    std::optional<TName> NameInFolder(const std::string& folder, std::string_view name) const;
    // Follows path through the folders' listings into found, as the disk
    // spells it: Respelt when it spells a name otherwise, or when path goes
    // through "." or "..", which no listing holds. Unlisted when a folder has
    // no listing yet and list is not set.
    TWalk Walk(const std::string& path, bool list, std::string& found) const;
    // Walk for a path whose folder is there as written, listing that folder
    // alone: Respelt with found, or Absent. Unlisted when the folder is not
    // there as written, or path goes through "." or "..".
    TWalk WalkFolderAsWritten(const std::string& path, std::string& found) const;
    // Find for a path DataPath gave, asking the listings or the disk.
    std::optional<std::string> Look(const std::string& path) const;
    // Whether the folder of path has been asked about often enough to be listed.
    bool OftenAsked(const std::string& path) const;

    std::string root_;
    mutable std::map<std::string, TListing> listings_;
    mutable std::unordered_map<std::string, int> asked_; // by the folder as written
    mutable std::unordered_set<std::string> scanned_; // folders read through for one name
    mutable std::unordered_map<std::string, std::optional<std::string>> found_; // Find's answers, by DataPath
};

// A path a data file names, with "/", one between parts, and without leading separators or blanks.
std::string DataPath(std::string_view path);

} // namespace quorin

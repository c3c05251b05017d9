#include "ModFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "base/FileSystem.h"
#include "base/Text.h"

namespace quorin {

namespace fs = std::filesystem;

TModFolder::TModFolder(std::string root) : root_(std::move(root)) {}

template <class Take>
void TModFolder::ForEachName(const std::string& folder, Take take) const
{
#if !defined(_WIN32)
    // The entries as the system gives them, with their kinds: folders of
    // thousands of cards are listed, and the path type costs more than the listing.
    DIR* listing = ::opendir(PathOf(folder).c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Only a link, or a system that does not say, costs a look at what the name stands for.
        const unsigned char type = entry->d_type;
        const auto kinds = [&, type]() -> TKinds {
            if (type != DT_LNK && type != DT_UNKNOWN)
                return {type == DT_DIR, type == DT_REG};
            struct stat status {};
            const std::string path = PathOf(folder.empty() ? std::string(name) : folder + "/" + std::string(name));
            if (::stat(path.c_str(), &status) != 0)
                return {};
            return {S_ISDIR(status.st_mode), S_ISREG(status.st_mode)};
        };
        if (!take(name, kinds))
            break;
    }
    ::closedir(listing);
#else
    std::error_code error;
    for (fs::directory_iterator it(PathFromUtf8(PathOf(folder)), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = PathToUtf8(it->path().filename());
        // The kind comes with the listing; only a link costs a look at what it names.
        const auto kinds = [&]() -> TKinds {
            std::error_code kindError;
            return {it->is_directory(kindError), it->is_regular_file(kindError)};
        };
        if (!take(name, kinds))
            break;
    }
#endif
}

const TModFolder::TListing& TModFolder::Listing(const std::string& folder) const
{
    auto [at, added] = listings_.try_emplace(folder);
    if (added)
        ForEachName(folder, [&names = at->second](std::string_view name, const auto& kinds) {
            const auto [isFolder, isFile] = kinds();
            names.emplace(LowerCaseText(name), TName{std::string(name), isFolder, isFile});
            return true;
        });
    return at->second;
}

std::optional<TModFolder::TName> TModFolder::NameInFolder(const std::string& folder, std::string_view name) const
{
    // A folder asked about once is read through for the name alone: a unit's
    // cards are asked for in many folders, a few names each.
    const TListing* names = nullptr;
    if (const auto listed = listings_.find(folder); listed != listings_.end())
        names = &listed->second;
    else if (!scanned_.insert(folder).second)
        names = &Listing(folder);
    if (names) {
        const auto entry = names->find(LowerCaseText(name));
        return entry == names->end() ? std::nullopt : std::optional(entry->second);
    }
    std::optional<TName> found;
    ForEachName(folder, [&](std::string_view onDisk, const auto& kinds) {
        if (!SameTextIgnoringCase(onDisk, name))
            return true;
        const auto [isFolder, isFile] = kinds();
        found = TName{std::string(onDisk), isFolder, isFile};
        return false; // the first of the names that differ only in case, as a listing keeps it
    });
    return found;
}

TModFolder::TWalk TModFolder::Walk(const std::string& path, bool list, std::string& found) const
{
    found.clear();
    const TName* name = nullptr;
    bool respelt = false;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = std::string_view(path).substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") {
            respelt = respelt || !part.empty(); // the disk would be asked with it
            continue;
        }
        if (part == "..") {
            found.clear();
            return TWalk::Respelt;
        }
        if (name && !name->Folder)
            return TWalk::Absent;
        const auto listed = listings_.find(found);
        if (listed == listings_.end() && !list)
            return TWalk::Unlisted;
        const TListing& names = listed == listings_.end() ? Listing(found) : listed->second;
        const auto entry = names.find(LowerCaseText(part));
        if (entry == names.end())
            return TWalk::Absent;
        name = &entry->second;
        respelt = respelt || name->OnDisk != part;
        if (!found.empty())
            found += '/';
        found += name->OnDisk;
    }
    if (!name || !name->File)
        return TWalk::Absent;
    return respelt ? TWalk::Respelt : TWalk::Found;
}

bool TModFolder::OftenAsked(const std::string& path) const
{
    // A few names are found sooner by asking the disk for each than by
    // listing a folder of thousands.
    constexpr int ListFrom = 16;
    return ++asked_[path.substr(0, path.rfind('/') + 1)] >= ListFrom;
}

std::optional<std::string> TModFolder::Find(std::string_view relative) const
{
    // Blocks share textures and cards: each name is looked up once.
    std::string path = DataPath(relative);
    if (const auto known = found_.find(path); known != found_.end())
        return known->second;
    std::optional<std::string> found = Look(path);
    found_.emplace(std::move(path), found);
    return found;
}

std::optional<std::string> TModFolder::Look(const std::string& path) const
{
    std::string found;
    TWalk walk = Walk(path, false, found);
    auto isFile = [&] {
        std::error_code error;
        return !path.empty() && fs::is_regular_file(PathFromUtf8(PathOf(path)), error);
    };
    bool asked = false; // the disk said the name as written is no file
    if (walk == TWalk::Unlisted) {
        // Most names are written as the disk spells them; a listing is for the rest.
        if (!OftenAsked(path)) {
            if (isFile())
                return path;
            if (const TWalk inFolder = WalkFolderAsWritten(path, found); inFolder != TWalk::Unlisted)
                return inFolder == TWalk::Respelt ? std::optional(found) : std::nullopt;
            asked = true;
        }
        walk = Walk(path, true, found);
    }
    if (walk != TWalk::Respelt)
        return walk == TWalk::Found ? std::optional(found) : std::nullopt;
    // Where the system does not tell case apart, the name as written opens the file.
    if (!asked && isFile())
        return path;
    return found.empty() ? std::nullopt : std::optional(found);
}

TModFolder::TWalk TModFolder::WalkFolderAsWritten(const std::string& path, std::string& found) const
{
    found.clear();
    const std::size_t slash = path.rfind('/');
    const std::string between = "/" + path + "/";
    if (slash == std::string::npos || between.find("/./") != std::string::npos ||
        between.find("/../") != std::string::npos)
        return TWalk::Unlisted;
    const std::string folder = path.substr(0, slash);
    std::error_code error;
    if (!fs::is_directory(PathFromUtf8(PathOf(folder)), error))
        return TWalk::Unlisted;
    const auto name = NameInFolder(folder, std::string_view(path).substr(slash + 1));
    if (!name || !name->File)
        return TWalk::Absent;
    found = folder + "/" + name->OnDisk;
    return TWalk::Respelt;
}

std::optional<std::string> TModFolder::FindFirst(const std::vector<std::string>& places) const
{
    for (const std::string& place : places)
        if (auto found = Find(place))
            return found;
    return std::nullopt;
}

std::string TModFolder::PathOf(std::string_view relative) const
{
    if (relative.empty())
        return root_;
#if !defined(_WIN32)
    // Where a path is its UTF-8 bytes, joining them is what the path type would do.
    if (relative.front() != '/') {
        std::string path;
        path.reserve(root_.size() + 1 + relative.size());
        path += root_;
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += relative;
        return path;
    }
#endif
    return PathToUtf8(PathFromUtf8(root_) / PathFromUtf8(relative));
}

std::string TModFolder::Read(std::string_view relative) const
{
    const std::string shown(relative);
    std::ifstream in(PathFromUtf8(PathOf(relative)), std::ios::binary | std::ios::ate);
    if (!in)
        throw EDataFileError("Cannot open file " + shown);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw EDataFileError("Cannot read " + shown);
    return bytes;
}

std::string TModFolder::ReadDataBytes(TDataFileKind kind) const
{
    const std::string_view name = DataFilePath(kind);
    const auto found = Find(name);
    if (!found)
        throw EDataFileError("The mod has no " + std::string(name));
    return Read(*found);
}

TFileView TModFolder::ViewDataBytes(TDataFileKind kind) const
{
    const std::string_view name = DataFilePath(kind);
    const auto found = Find(name);
    if (!found)
        throw EDataFileError("The mod has no " + std::string(name));
    auto view = TFileView::Open(PathOf(*found));
    if (!view)
        throw EDataFileError("Cannot open file " + std::string(name));
    return std::move(*view);
}

TDataText TModFolder::ReadDataFile(TDataFileKind kind) const
{
    return DecodeOwnedDataFile(kind, ReadDataBytes(kind));
}

std::string DataPath(std::string_view path)
{
    std::string text(path);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    const auto first = text.find_first_not_of(" \t/");
    const auto last = text.find_last_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    text = text.substr(first, last - first + 1);
    // "a//b" is "a/b" to the game, and must be one name to the caller.
    text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == '/' && b == '/'; }), text.end());
    return text;
}

} // namespace quorin

#pragma once
// A file's bytes for reading through once. Where the system can, the file is
// mapped rather than read: each page it is read from is then the system's
// own cached page, where a copy would cost a fresh page of memory for every
// few kilobytes, and a reader that stops early touches only what it reads.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

class TFileView {
public:
    TFileView() = default;
    // Bytes held in memory, for readers that take either.
    explicit TFileView(std::string bytes);

    std::string_view Bytes() const { return bytes_; }

    // The file's bytes, or nothing when it cannot be opened or read.
    static std::optional<TFileView> Open(const std::string& path);

private:
    TFileView(std::shared_ptr<const void> owner, std::string_view bytes)
        : owner_(std::move(owner)), bytes_(bytes)
    {}

    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
};

} // namespace quorin

/*
 * Maps a file read-only where the system allows and otherwise reads it whole into a string. Either
 * way the bytes belong to an owner that every copy of the view shares, so the view inside a copied
 * TFileView stays valid.
 */
#include "FileView.h"

#include <fstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FileSystem.h"

namespace quorin {

TFileView::TFileView(std::string bytes)
{
    auto held = std::make_shared<const std::string>(std::move(bytes));
    // The view points into the shared string, whose buffer never moves, so copies and moves of
    // this object keep a valid view.
    bytes_ = *held;
    owner_ = std::move(held);
}

std::optional<TFileView> TFileView::Open(const std::string& path)
{
#if !defined(_WIN32)
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        struct stat status {};
        void* view = MAP_FAILED;
        const bool regular = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
        const auto size = static_cast<std::size_t>(status.st_size);
        if (regular && size > 0)
            view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
        ::close(file);
        // A mapping of zero bytes cannot be made, so an empty regular file gets an empty view
        // here.
        if (regular && size == 0)
            return TFileView(std::string());
        if (view != MAP_FAILED)
            return TFileView(std::shared_ptr<const void>(view, [size](const void* mapped) {
                                 ::munmap(const_cast<void*>(mapped), size);
                             }),
                             std::string_view(static_cast<const char*>(view), size));
    }
    // What cannot be mapped (a pipe, a special file) is read as a stream.
#endif
    std::ifstream in(PathFromUtf8(path), std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    // The stream was opened at its end, so tellg gives the size; when it gives none, the result is
    // nothing.
    if (size < 0 || !in.seekg(0))
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size))
        return std::nullopt;
    return TFileView(std::move(bytes));
}

} // namespace quorin

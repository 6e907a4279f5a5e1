#pragma once

// A file read whole through a read-only memory mapping.

#include <cstdint>
#include <string>

class MappedFile
{
public:
    MappedFile() = default;
    ~MappedFile() { close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// Maps the whole file for reading; false (nothing held) when it cannot be opened or
    /// mapped. An empty file opens with no view.
    bool open(const std::wstring& path);
    void close();

    const std::uint8_t* view() const { return m_view; }
    std::uint64_t size() const { return m_size; }

private:
    const std::uint8_t* m_view = nullptr;
    std::uint64_t m_size = 0;
    int m_fd = -1;
};

#pragma once

// A standard output stream buffer that collects text and hands it to a sink: once a line
// is complete, on an explicit flush, or in pieces of BufferSize - 1 characters when a
// line is longer than the put area.

#include <cstddef>
#include <mutex>
#include <streambuf>
#include <string>

namespace ORV::editlog {

template <class CharT, class Sink, class Traits = std::char_traits<CharT>, std::size_t BufferSize = 512>
class basic_editstreambuf : public std::basic_streambuf<CharT, Traits>
{
public:
    using int_type = typename Traits::int_type;

    explicit basic_editstreambuf(Sink& sink)
        : m_sink(sink)
    {
        // Room is left for one overflow character and the terminating zero.
        this->setp(m_buffer, m_buffer + BufferSize - 2);
    }

    basic_editstreambuf(const basic_editstreambuf&) = delete;
    basic_editstreambuf& operator=(const basic_editstreambuf&) = delete;

protected:
    std::streamsize xsputn(const CharT* text, std::streamsize count) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        std::streamsize taken = 0;
        while (taken < count) {
            const std::streamsize room = this->epptr() - this->pptr();
            const std::streamsize chunk = std::min(room, count - taken);
            const CharT* begin = text + taken;
            Traits::copy(this->pptr(), begin, static_cast<std::size_t>(chunk));
            this->pbump(static_cast<int>(chunk));
            taken += chunk;
            if (Traits::find(begin, static_cast<std::size_t>(chunk), CharT('\n')) != nullptr)
                overflow(Traits::eof());
            if (this->pptr() == this->epptr() && taken < count) {
                if (Traits::eq_int_type(overflow(Traits::to_int_type(text[taken])), Traits::eof()))
                    break;
                ++taken;
            }
        }
        return taken;
    }

    int_type overflow(int_type c) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        CharT* end = this->pptr();
        if (!Traits::eq_int_type(c, Traits::eof()))
            *end++ = Traits::to_char_type(c);
        *end = CharT();
        if (end != m_buffer)
            m_sink.addTextFromEditStream(m_buffer);
        this->setp(m_buffer, m_buffer + BufferSize - 2);
        return c;
    }

    int sync() override
    {
        overflow(Traits::eof());
        return 0;
    }

private:
    Sink& m_sink;
    std::recursive_mutex m_lock;
    CharT m_buffer[BufferSize];
};

} // namespace ORV::editlog

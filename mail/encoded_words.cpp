// RFC 2047 encoded words in header text (MIMEText::decodeEncodedWords).

#include "mail/base64.h"
#include "mail/charsets.h"
#include "mail/mime_text.h"
#include "mail/utf8.h"

namespace trellisbay::mail {

namespace {

// One "=?charset?X?text?=" found in the input.
struct Word {
    std::size_t begin;
    std::size_t end;
    std::string_view charset;
    char encoding;
    std::string_view text;
};

// Moves pos over characters that are neither "?" nor white space.
std::size_t scanToken(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && text[pos] != '?') {
        std::size_t next = pos;
        if (Utf8::isWhiteSpace(Utf8::next(text, next)))
            break;
        pos = next;
    }
    return pos;
}

// The leftmost word at or after from. Every token stops at the first "?", so
// a failed start is abandoned after a short scan and the search stays linear.
std::optional<Word> findWord(std::string_view text, std::size_t from)
{
    for (std::size_t start = text.find("=?", from); start != std::string_view::npos;
         start = text.find("=?", start + 1)) {
        const std::size_t charsetBegin = start + 2;
        std::size_t pos = scanToken(text, charsetBegin);
        if (pos == charsetBegin || pos >= text.size() || text[pos] != '?')
            continue;
        const std::string_view charset = text.substr(charsetBegin, pos - charsetBegin);
        if (pos + 2 >= text.size() || text[pos + 2] != '?')
            continue;
        const char encoding = text[pos + 1];
        if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q')
            continue;
        const std::size_t textBegin = pos + 3;
        pos = scanToken(text, textBegin);
        if (pos + 1 >= text.size() || text[pos] != '?' || text[pos + 1] != '=')
            continue;
        return Word { start, pos + 2, charset, encoding, text.substr(textBegin, pos - textBegin) };
    }
    return std::nullopt;
}

bool isAllWhiteSpace(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!Utf8::isWhiteSpace(Utf8::next(text, pos)))
            return false;
    }
    return true;
}

// "utf-8*en" names the charset utf-8 with a language; a name made only of
// "*" is kept whole.
std::string_view charsetOf(std::string_view capture)
{
    std::size_t begin = 0;
    while (begin < capture.size() && capture[begin] == '*')
        ++begin;
    if (begin == capture.size())
        return capture;
    const std::size_t end = capture.find('*', begin);
    return capture.substr(begin, end == std::string_view::npos ? end : end - begin);
}

bool sameCharset(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view asText(const std::vector<std::uint8_t>& bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// Steps one and two of MIMEText::decode (the named charset, else UTF-8),
// without the Windows-1252 guess.
std::optional<std::string> decodeCleanly(std::string_view bytes, std::string_view charset)
{
    while (!charset.empty() && charset.front() == '"')
        charset.remove_prefix(1);
    while (!charset.empty() && charset.back() == '"')
        charset.remove_suffix(1);
    if (auto text = Charsets::decode(bytes, charset))
        return text;
    if (Utf8::isValid(bytes))
        return std::string(bytes);
    return std::nullopt;
}

// Adjacent decoded words of one charset. Each word should hold whole
// characters, but some senders cut a multi-byte character between two words;
// when a word does not decode on its own, the run's bytes are tried together
// before each word falls back to the usual guesses.
class Run {
public:
    void add(std::string_view charset, std::vector<std::uint8_t> bytes, std::string& out)
    {
        if (!pieces_.empty() && !sameCharset(charset, charset_))
            flush(out);
        charset_ = charset;
        pieces_.push_back(std::move(bytes));
    }

    void flush(std::string& out)
    {
        if (pieces_.empty())
            return;
        std::string clean;
        bool allClean = true;
        for (const auto& piece : pieces_) {
            auto text = decodeCleanly(asText(piece), charset_);
            if (!text) {
                allClean = false;
                break;
            }
            clean += *text;
        }
        if (!allClean && pieces_.size() > 1) {
            std::string joined;
            for (const auto& piece : pieces_)
                joined += asText(piece);
            if (auto text = decodeCleanly(joined, charset_)) {
                clean = std::move(*text);
                allClean = true;
            }
        }
        if (allClean) {
            out += clean;
        } else {
            for (const auto& piece : pieces_)
                out += MIMEText::decode(asText(piece), charset_);
        }
        pieces_.clear();
    }

private:
    std::string_view charset_;
    std::vector<std::vector<std::uint8_t>> pieces_;
};

// A Q word's text. Real mailers put raw 8-bit letters into Q words; the header block has already read
// them as text, so they stay as they are, and only the escapes and ASCII around them are bytes of the
// word's charset. (Input that is not UTF-8 at that point came undecoded: its raw bytes are the charset's.)
void addQuotedWord(Run& run, std::string_view charset, std::string_view text, std::string& out)
{
    const auto isRaw = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    std::size_t pos = 0;
    do {
        std::size_t end = pos;
        while (end < text.size() && !isRaw(text[end]))
            ++end;
        if (end > pos || text.empty())
            run.add(charset, MIMEText::decodeQuotedPrintable(text.substr(pos, end - pos), true), out);
        pos = end;
        while (end < text.size() && isRaw(text[end]))
            ++end;
        if (end > pos) {
            const std::string_view raw = text.substr(pos, end - pos);
            if (Utf8::isValid(raw)) {
                run.flush(out);
                out += raw;
            } else {
                run.add(charset, std::vector<std::uint8_t>(raw.begin(), raw.end()), out);
            }
        }
        pos = end;
    } while (pos < text.size());
}

} // namespace

std::string MIMEText::decodeEncodedWords(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    Run run;
    bool previousWasWord = false;
    std::size_t rest = 0;

    while (const auto word = findWord(text, rest)) {
        const std::string_view gap = text.substr(rest, word->begin - rest);
        if (!(previousWasWord && isAllWhiteSpace(gap))) {
            run.flush(result);
            result += gap;
        }
        const std::string_view charset = charsetOf(word->charset);

        if (word->encoding == 'B' || word->encoding == 'b') {
            std::string padded(word->text);
            padded.append((4 - padded.size() % 4) % 4, '=');
            if (auto bytes = Base64::decode(padded)) {
                run.add(charset, std::move(*bytes), result);
            } else {
                run.flush(result);
                result += text.substr(word->begin, word->end - word->begin);
            }
        } else {
            addQuotedWord(run, charset, word->text, result);
        }
        previousWasWord = true;
        rest = word->end;
    }
    run.flush(result);
    result += text.substr(rest);
    return result;
}

} // namespace trellisbay::mail

// One entity of a MIME tree: its header fields, its content type and either its decoded body or its
// children. Built over one shared message buffer so that nesting copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellisbay::mail {

// Bytes that either point into a buffer kept alive by `owner` or own a decoded copy. Compared by content.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(std::shared_ptr<const void> owner, std::string_view bytes)
        : owner_(std::move(owner))
        , bytes_(bytes)
    {
    }
    static SharedBytes own(std::string bytes);
    static SharedBytes own(std::vector<std::uint8_t> bytes);

    std::string_view view() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // True when the bytes are a decoded copy rather than a window on the message buffer.
    bool isCopy() const { return copied_; }

    bool operator==(const SharedBytes& other) const { return bytes_ == other.bytes_; }

private:
    std::shared_ptr<const void> owner_;
    std::string_view bytes_;
    bool copied_ = false;
};

struct MIMEHeader {
    std::string name; // as written
    std::string value; // unfolded and trimmed
    bool operator==(const MIMEHeader&) const = default;
};

struct MIMEPart {
    // Splitting stops below this depth: a multipart at depth 32 stays one opaque part.
    static constexpr int maxDepth = 32;
    // No message yields more entities than this; the rest of a multipart that would exceed it stays one
    // opaque part holding the remaining bytes, so nothing is lost.
    static constexpr std::size_t maxParts = 10000;
    // Header fields kept per entity; real mail has a few dozen. Later lines of a longer block are dropped,
    // so that a block of tiny lines cannot cost many times its size in memory.
    static constexpr std::size_t maxHeaders = 10000;

    std::vector<MIMEHeader> headers;
    std::string mediaType = "text/plain"; // lower case
    std::map<std::string, std::string> parameters; // Content-Type parameters, lower-case names
    SharedBytes body; // a leaf's body after transfer decoding; empty for a split multipart
    std::vector<MIMEPart> parts; // children of a split multipart

    bool operator==(const MIMEPart&) const = default;

    // Parses a whole entity, keeping its own copy of the bytes.
    static MIMEPart parse(std::string bytes);
    // Parses over a buffer that `owner` keeps alive; bodies point into it.
    static MIMEPart parse(std::shared_ptr<const void> owner, std::string_view data, int depth = 0);
    // Parses without owning: the result must not outlive `data`. For callers that take what they need
    // out of the tree before `data` goes away.
    static MIMEPart parseBorrowed(std::string_view data, int depth = 0);

    // The first header of that name, case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
    static std::optional<std::string> headerValue(
        std::string_view name, const std::vector<MIMEHeader>& headers);

    // The "filename" of the first Content-Disposition, else the Content-Type "name"; still encoded.
    std::optional<std::string> filename() const;
    bool isAttachment() const;
    bool isMultipart() const { return mediaType.starts_with("multipart/"); }
    // The body as UTF-8 text, decoded with the part's charset parameter and the fixed fallbacks.
    std::string text() const;
};

} // namespace trellisbay::mail

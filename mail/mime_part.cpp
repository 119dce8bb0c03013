/*
 * Builds the tree of entities for a message and answers questions about each one. A builder splits
 * an entity into headers and body, reads its content type, and then either recurses into the
 * children of a multipart or decodes a leaf body. One builder serves the whole tree, so its entity
 * count and its buffer owner are shared by all levels. The accessors work from the stored headers
 * and parameters and parse Content-Disposition again on each call.
 */
#include "mail/mime_part.h"

#include "mail/mime_header_value.h"
#include "mail/mime_reader.h"
#include "mail/mime_text.h"

#include <glib.h>

namespace trellisbay::mail {

namespace {

// Builds one tree over one buffer and counts its entities so that no input can make it unbounded.
class TreeBuilder {
public:
    // The owner may be null; the undecoded bodies are then plain views that the caller's buffer
    // must outlive.
    explicit TreeBuilder(std::shared_ptr<const void> owner)
        : owner_(std::move(owner))
    {
    }

    // `inDigest`: the entity is a child of a multipart/digest, whose children default to message/rfc822.
    MIMEPart build(std::string_view data, int depth, bool inDigest = false)
    {
        // Counted on entry, before any child is built, so the limit check in the loop below
        // already includes this entity and its ancestors.
        ++count_;
        MIMEPart part;
        const MIMEReader::HeaderAndBody split = MIMEReader::splitHeaderAndBody(data);
        part.headers = MIMEReader::parseHeaderLines(split.header);

        // The digest default applies only when the header is absent. A header that is present but
        // has an empty main value becomes text/plain and keeps its parameters.
        const MIMEHeaderValue contentType = MIMEHeaderValue::parse(
            MIMEPart::headerValue("Content-Type", part.headers)
                .value_or(inDigest ? "message/rfc822" : "text/plain; charset=us-ascii"));
        part.mediaType = contentType.value.empty() ? "text/plain" : contentType.value;
        part.parameters = contentType.parameters;

        const std::string encoding = MIMEHeaderValue::token(
            MIMEPart::headerValue("Content-Transfer-Encoding", part.headers).value_or("7bit"));

        auto boundary = part.parameters.find("boundary");
        // A multipart without a usable boundary cannot be split and is handled as a leaf below,
        // keeping its media type and its body.
        if (part.isMultipart() && boundary != part.parameters.end() && !boundary->second.empty()) {
            // Bounds the recursion. The caller's starting depth counts too, so a tree parsed from
            // inside another message can continue that message's depth.
            if (depth >= MIMEPart::maxDepth) {
                makeOpaque(part, split.body);
                return part;
            }
            const MIMEReader::Multipart children = MIMEReader::splitMultipart(split.body, boundary->second);
            part.parts.reserve(children.parts.size());
            for (std::size_t i = 0; i < children.parts.size(); ++i) {
                if (count_ >= MIMEPart::maxParts) {
                    // Keep the rest as one opaque part rather than dropping it.
                    const char* restBegin = children.parts[i].data();
                    // The children are views into one buffer in ascending order, so a single view
                    // from this child to the end of the last one covers them all, including the
                    // delimiter lines between them.
                    const std::string_view last = children.parts.back();
                    MIMEPart rest;
                    makeOpaque(rest,
                        std::string_view(
                            restBegin, static_cast<std::size_t>(last.data() + last.size() - restBegin)));
                    part.parts.push_back(std::move(rest));
                    break;
                }
                part.parts.push_back(
                    build(children.parts[i], depth + 1, part.mediaType == "multipart/digest"));
            }
            return part;
        }
        part.body = MIMEReader::decodedBody(owner_, split.body, encoding);
        return part;
    }

private:
    // The headers stay as read; only the type, parameters and content change. The bytes are kept
    // raw, without transfer decoding.
    void makeOpaque(MIMEPart& part, std::string_view raw)
    {
        part.mediaType = "application/octet-stream";
        part.parameters.clear();
        part.body = SharedBytes(owner_, raw);
        part.parts.clear();
    }

    std::shared_ptr<const void> owner_;
    std::size_t count_ = 0;
};

// Lengths are compared first because views need not end in a zero byte and a prefix must not
// match.
bool equalNamesIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

SharedBytes SharedBytes::own(std::string bytes)
{
    auto storage = std::make_shared<const std::string>(std::move(bytes));
    // The view is taken after the move into shared storage. A short string holds its characters
    // inside the object, so a view of the argument would not follow them.
    SharedBytes result(storage, std::string_view(*storage));
    result.copied_ = true;
    return result;
}

SharedBytes SharedBytes::own(std::vector<std::uint8_t> bytes)
{
    auto storage = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    SharedBytes result(
        storage, std::string_view(reinterpret_cast<const char*>(storage->data()), storage->size()));
    result.copied_ = true;
    return result;
}

MIMEPart MIMEPart::parse(std::string bytes)
{
    // The buffer reaches its final place before parsing starts; every undecoded body then shares
    // ownership of it, so a single part copied out of the tree keeps it alive.
    auto storage = std::make_shared<const std::string>(std::move(bytes));
    return parse(storage, *storage);
}

MIMEPart MIMEPart::parse(std::shared_ptr<const void> owner, std::string_view data, int depth)
{
    return TreeBuilder(std::move(owner)).build(data, depth);
}

MIMEPart MIMEPart::parseBorrowed(std::string_view data, int depth)
{
    return TreeBuilder(nullptr).build(data, depth);
}

std::optional<std::string> MIMEPart::headerValue(
    std::string_view name, const std::vector<MIMEHeader>& headers)
{
    for (const MIMEHeader& header : headers) {
        if (equalNamesIgnoringCase(header.name, name))
            return header.value;
    }
    return std::nullopt;
}

std::optional<std::string> MIMEPart::header(std::string_view name) const
{
    return headerValue(name, headers);
}

std::optional<std::string> MIMEPart::filename() const
{
    if (auto disposition = header("Content-Disposition")) {
        // Parsing has already merged "filename*" and "filename*0" forms into "filename", so one
        // lookup covers them.
        MIMEHeaderValue value = MIMEHeaderValue::parse(*disposition);
        if (auto found = value.parameters.find("filename"); found != value.parameters.end())
            return found->second;
    }
    if (auto found = parameters.find("name"); found != parameters.end())
        return found->second;
    return std::nullopt;
}

bool MIMEPart::isAttachment() const
{
    if (auto disposition = header("Content-Disposition")) {
        if (MIMEHeaderValue::parse(*disposition).value == "attachment")
            return true;
    }
    // An attached message counts as an attachment even without a disposition or a name.
    if (mediaType == "message/rfc822")
        return true;
    // An image/png with a name is an attachment even when its disposition is "inline"; a named
    // text part is one only when the disposition says "attachment".
    return filename().has_value() && !mediaType.starts_with("text/");
}

std::string MIMEPart::text() const
{
    auto charset = parameters.find("charset");
    // Without a charset, decoding tries UTF-8 and then Windows-1252.
    if (charset == parameters.end())
        return MIMEText::decode(body.view());
    return MIMEText::decode(body.view(), std::string_view(charset->second));
}

} // namespace trellisbay::mail

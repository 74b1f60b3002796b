#include "keys.h"

#include "hive_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qor {
namespace {

HiveImage* ImageOf(const QorKey& handle)
{
    return handle.root ? handle.root->image.get() : nullptr;
}

bool FitsTextLength(const std::string& text, size_t added)
{
    return added <= kMaxTextLength && text.size() <= kMaxTextLength - added;
}

// Builds the new text in a fresh buffer so that a failed allocation leaves
// the old one whole.
void InsertAt(HiveImage& image, size_t pos, std::string_view piece)
{
    std::string grown;
    grown.reserve(image.text.size() + piece.size());
    grown.append(image.text, 0, pos).append(piece).append(image.text, pos);
    image.text.swap(grown);
    NoteEdit(image);
}

void ReplaceRange(HiveImage& image, size_t from, size_t to, std::string_view piece)
{
    std::string replaced;
    replaced.reserve(image.text.size() - (to - from) + piece.size());
    replaced.append(image.text, 0, from).append(piece).append(image.text, to);
    image.text.swap(replaced);
    NoteEdit(image);
}

bool EndsWithoutLineFeed(const std::string& text)
{
    return !text.empty() && text.back() != '\n';
}

// The line each header of a walk stands in, followed forward along with the
// walk so that all of it costs one pass over the text.
class HeaderLine {
public:
    explicit HeaderLine(std::string_view text) : text_(text) {}

    // Moves to the header whose "[" is at open, at or after the last one.
    void MoveTo(size_t open)
    {
        size_t from = passed_;
        for (size_t lineFeed = Find(from, '\n', open); lineFeed < open;
             lineFeed = Find(lineFeed + 1, '\n', open)) {
            start_ = lineFeed + 1;
            holdsEquals_ = false;
            from = start_;
        }
        if (!holdsEquals_) holdsEquals_ = Find(from, '=', open) < open;
        passed_ = open;
    }

    size_t Start() const { return start_; }

    // A value line or a comment holds the header as part of its text.
    bool InValueOrComment() const { return holdsEquals_ || text_[start_] == ';'; }

    // Only blanks, or the byte-order mark an editor put at the start of the
    // text, stand before the "[" at open.
    bool OnlyBlanksBefore(size_t open) const
    {
        size_t pos = start_;
        if (pos == 0 && text_.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
        for (; pos < open; ++pos) {
            if (text_[pos] != ' ' && text_[pos] != '\t') return false;
        }
        return true;
    }

private:
    size_t Find(size_t from, char c, size_t to) const
    {
        if (from >= to) return to;
        const void* hit = std::memchr(text_.data() + from, c, to - from);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text_.data()) : to;
    }

    std::string_view text_;
    size_t start_ = 0;
    size_t passed_ = 0;
    bool holdsEquals_ = false;
};

bool InRun(std::string_view name, std::string_view fullPath)
{
    return name.size() >= fullPath.size() &&
           EqualNoCase(name.substr(0, fullPath.size()), fullPath) &&
           (name.size() == fullPath.size() || name[fullPath.size()] == '\\');
}

// A cursor after the removed bytes keeps designating the same text; one
// inside them goes to where they were.
size_t MovedCursor(size_t cursor, size_t runStart, size_t runLength)
{
    if (cursor >= runStart + runLength) return cursor - runLength;
    return std::min(cursor, runStart);
}

std::string_view DropTrailingCr(std::string_view data)
{
    if (!data.empty() && data.back() == '\r') data.remove_suffix(1);
    return data;
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string ChildPath(std::string_view parentPath, std::string_view subKey)
{
    std::string path;
    path.reserve(parentPath.size() + 1 + subKey.size());
    path.append(parentPath).append(1, '\\').append(subKey);
    if (path.back() == '\\') path.pop_back();
    return path;
}

QorKey* MakeKeyHandle(const QorKey& parent, std::string_view subKey, uint32_t access)
{
    auto handle = std::make_unique<QorKey>();
    handle->path = ChildPath(parent.path, subKey);
    handle->access = access;
    handle->root = parent.root;
    if (!AcquireHive(*handle->root)) return nullptr;
    return handle.release();
}

void ReleaseKeyHandle(QorKey* handle)
{
    std::unique_ptr<QorKey> owned(handle);
    ReleaseHive(*owned->root);
}

QorKey* OpenKey(const QorKey& parent, std::string_view subKey, uint32_t access)
{
    QorKey* handle = MakeKeyHandle(parent, subKey, access);
    if (!handle) return nullptr;
    if (FindSection(ImageOf(*handle)->text, handle->path)) return handle;
    ReleaseKeyHandle(handle);
    return nullptr;
}

QorKey* CreateKey(const QorKey& parent, std::string_view subKey, uint32_t access)
{
    QorKey* handle = MakeKeyHandle(parent, subKey, access);
    if (!handle) return nullptr;
    HiveImage& image = *ImageOf(*handle);
    bool created = false;
    try {
        created = InsertSection(image, handle->path) && SaveHive(image);
    } catch (...) {
        ReleaseKeyHandle(handle);
        throw;
    }
    if (created) return handle;
    ReleaseKeyHandle(handle);
    return nullptr;
}

bool InsertSection(HiveImage& image, std::string_view keyPath)
{
    if (FindSection(image.text, keyPath)) return true;
    if (keyPath.size() > kMaxNewSectionPath || keyPath.find_first_of("]\n") != std::string_view::npos)
        return false;
    size_t insertAt = image.text.size();
    size_t lastSlash = keyPath.rfind('\\');
    if (lastSlash != std::string_view::npos && lastSlash > 0) {
        std::string_view parentPath = keyPath.substr(0, lastSlash);
        if (!InsertSection(image, parentPath)) return false;
        std::optional<size_t> parentBody = FindSection(image.text, parentPath);
        if (!parentBody) return false;
        insertAt = SectionBodyEnd(image.text, *parentBody);
    }
    std::string line;
    if (insertAt == image.text.size() && EndsWithoutLineFeed(image.text)) line += '\n';
    line.append(1, '[').append(keyPath).append("]\n");
    if (!FitsTextLength(image.text, line.size())) return false;
    InsertAt(image, insertAt, line);
    return true;
}

bool RemoveKeyRun(HiveImage& image, QorKey& handle, std::string_view subKey)
{
    std::string fullPath = handle.path + "\\" + std::string(subKey);
    if (fullPath.size() > kMaxDeletePath) return false;
    if (fullPath.back() == '\\') fullPath.pop_back();

    // The headers are those lookups see, so the key removed is the one they
    // find. The run is cut in whole lines: its first header's line must hold
    // nothing else before it (blanks and a byte-order mark go with it), or
    // the key cannot be removed without damaging what stands there. A header
    // inside a value or comment line of the run goes with that line; the
    // first other header ends the run, at its line's start when only blanks
    // stand before it, else at its "[" (a header right behind another).
    std::string_view text = image.text;
    HeaderLine line(text);
    std::optional<size_t> runStart;
    size_t runEnd = text.size();
    size_t cursor = 0;
    while (std::optional<Header> header = NextSection(text, cursor)) {
        size_t open = header->nameStart - 1;
        line.MoveTo(open);
        bool inRun = InRun(header->Name(text), fullPath);
        if (!runStart) {
            if (!inRun) continue;
            if (!line.OnlyBlanksBefore(open)) return false;
            runStart = line.Start();
        } else if (!inRun && !line.InValueOrComment()) {
            runEnd = line.OnlyBlanksBefore(open) ? line.Start() : open;
            break;
        }
    }
    if (!runStart) return false;

    size_t runLength = runEnd - *runStart;
    image.text.erase(*runStart, runLength);
    NoteEdit(image);
    if (handle.subkeyCursor)
        handle.subkeyCursor = MovedCursor(*handle.subkeyCursor, *runStart, runLength);
    if (handle.valueCursor.kind == ValueCursor::Kind::At)
        handle.valueCursor.pos = MovedCursor(handle.valueCursor.pos, *runStart, runLength);
    return true;
}

EnumResult NextSubkey(QorKey& handle, bool restart, char* name, uint32_t nameSize)
{
    const HiveImage* image = ImageOf(handle);
    if (!image) return EnumResult::Failure;
    std::string_view text = image->text;
    if (restart) {
        handle.subkeyCursor.reset();
        if (handle.path.empty()) {
            handle.subkeyCursor = 0;
        } else {
            std::optional<size_t> body = FindSection(text, handle.path);
            if (!body) return EnumResult::Failure;
            handle.subkeyCursor = *body;
        }
    } else if (!handle.subkeyCursor) {
        return EnumResult::NoMoreItems;
    }

    const std::string& path = handle.path;
    size_t cursor = std::min(*handle.subkeyCursor, text.size());
    while (std::optional<Header> header = NextSection(text, cursor)) {
        std::string_view headerName = header->Name(text);
        if (headerName.size() <= path.size() || headerName[path.size()] != '\\' ||
            !EqualNoCase(headerName.substr(0, path.size()), path))
            continue;
        std::string_view subkey = headerName.substr(path.size() + 1);
        if (subkey.find('\\') != std::string_view::npos) continue;
        handle.subkeyCursor = cursor;
        if (nameSize < subkey.size() + 1) return EnumResult::TooSmall;
        std::memcpy(name, subkey.data(), subkey.size());
        name[subkey.size()] = '\0';
        return EnumResult::Item;
    }
    handle.subkeyCursor.reset();
    return EnumResult::NoMoreItems;
}

EnumResult NextValue(QorKey& handle, bool restart, char* name, uint32_t nameSize,
                     unsigned char* data, const uint32_t* dataSize, ValueSizes& needed)
{
    const HiveImage* image = ImageOf(handle);
    if (!image) return EnumResult::Failure;
    std::string_view text = image->text;
    ValueCursor& cursor = handle.valueCursor;
    // While the text stays as the last step left it, the section and the
    // place in it are still known: each step then reads only its own line.
    const bool textAsLeft =
        !restart && cursor.kind == ValueCursor::Kind::At && cursor.version == image->version;
    std::optional<size_t> body;
    if (restart) {
        body = FindSection(text, handle.path);
        if (!body) {
            cursor = ValueCursor{};
            return EnumResult::Failure;
        }
        cursor = ValueCursor{ValueCursor::Kind::AtBodyStart, 0};
    } else if (cursor.kind == ValueCursor::Kind::None) {
        return EnumResult::NoMoreItems;
    } else if (textAsLeft) {
        body = cursor.bodyStart;
    } else {
        body = FindSection(text, handle.path);
        if (!body) return EnumResult::NoMoreItems;
    }

    std::optional<ValueLine> line;
    if (textAsLeft)
        line = FindValueLineFrom(text, *body, cursor.pos);
    else if (cursor.kind == ValueCursor::Kind::At)
        line = FindValueLine(text, *body, std::nullopt, std::clamp(cursor.pos, *body, text.size()));
    else
        line = FindValueLine(text, *body, std::nullopt);
    if (!line) return EnumResult::NoMoreItems;

    std::string_view valueName = text.substr(line->start, line->equals - line->start);
    std::string_view valueData = text.substr(line->equals + 1, line->end - line->equals - 1);
    needed.name = static_cast<uint32_t>(valueName.size() + 1);
    needed.data = static_cast<uint32_t>(valueData.size() + 1);

    bool fits = true;
    if (nameSize < needed.name) {
        fits = false;
        if (nameSize >= 1) name[0] = '\0';
    } else {
        std::memcpy(name, valueName.data(), valueName.size());
        name[valueName.size()] = '\0';
    }
    if (dataSize && data) {
        if (*dataSize < needed.data) {
            fits = false;
            if (*dataSize >= 1) data[0] = '\0';
        } else {
            std::memcpy(data, valueData.data(), valueData.size());
            data[valueData.size()] = '\0';
        }
    }
    if (!fits) return EnumResult::TooSmall;
    if (line->end < text.size())
        cursor = ValueCursor{ValueCursor::Kind::At, line->end + 1, *body, image->version};
    else
        cursor = ValueCursor{};
    return EnumResult::Item;
}

bool SetValueText(HiveImage& image, std::string_view keyPath, std::string_view name,
                  std::string_view data)
{
    // The format has no escaping: such a name or data could not be read back;
    // a name that begins with ";" would make a comment of the line, one that
    // begins with "[" would end the section there.
    if (name.find_first_of("=\n") != std::string_view::npos ||
        (!name.empty() && (name.front() == ';' || name.front() == '[')) ||
        data.find('\n') != std::string_view::npos)
        return false;
    std::optional<size_t> body = FindSection(image.text, keyPath);
    if (!body) return false;

    if (std::optional<ValueLine> line = FindValueLine(image.text, *body, name)) {
        size_t oldLength = line->end - line->equals - 1;
        if (data.size() > oldLength && !FitsTextLength(image.text, data.size() - oldLength))
            return false;
        ReplaceRange(image, line->equals + 1, line->end, data);
        return true;
    }

    if (name.size() + data.size() > kMaxNewValueLine) return false;
    std::string newLine;
    size_t insertAt;
    size_t lineFeed = image.text.find('\n', *body);
    if (SectionBodyEnd(image.text, *body) == *body && *body < image.text.size()) {
        // The next header stands right after this one's "]": the line below
        // the header belongs to that other key, so end the header line here.
        insertAt = *body;
        newLine += '\n';
    } else if (lineFeed != std::string::npos) {
        insertAt = lineFeed + 1;
    } else {
        // The header's own line is the last one: end it first, so that what
        // stands after the "]" is not joined to the new line.
        insertAt = image.text.size();
        newLine += '\n';
    }
    newLine.append(name).append(1, '=').append(data).append(1, '\n');
    if (!FitsTextLength(image.text, newLine.size())) return false;
    InsertAt(image, insertAt, newLine);
    return true;
}

std::optional<std::string_view> GetValueText(std::string_view text, std::string_view keyPath,
                                             std::string_view name)
{
    std::optional<size_t> body = FindSection(text, keyPath);
    if (!body) return std::nullopt;
    std::optional<ValueLine> line = FindValueLine(text, *body, name);
    if (!line) return std::nullopt;
    std::string_view data = text.substr(line->equals + 1, line->end - line->equals - 1);
    if (data.size() > kMaxReadData) return std::nullopt;
    return data;
}

std::optional<std::string_view> ReadStringValue(std::string_view text, std::string_view keyPath,
                                                std::string_view name)
{
    std::optional<std::string_view> data = GetValueText(text, keyPath, name);
    if (!data) return std::nullopt;
    return DropTrailingCr(*data);
}

std::optional<int32_t> ReadNumberValue(std::string_view text, std::string_view keyPath,
                                       std::string_view name)
{
    std::optional<std::string_view> data = GetValueText(text, keyPath, name);
    if (!data) return std::nullopt;
    return ParseNumber(DropTrailingCr(*data));
}

std::optional<int32_t> ParseNumber(std::string_view data)
{
    if (data.empty()) return std::nullopt;
    size_t i = 0;
    while (i < data.size() && IsCSpace(data[i])) ++i;
    bool negative = false;
    if (i < data.size() && (data[i] == '+' || data[i] == '-')) {
        negative = data[i] == '-';
        ++i;
    }
    constexpr int64_t kBeyondRange = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; i < data.size() && data[i] >= '0' && data[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + (data[i] - '0'), kBeyondRange);
    int64_t value = negative ? -magnitude : magnitude;
    value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    // Zero counts only when written as such; "abc", "-0" and " 0" do not read.
    if (value == 0 && data.front() != '0') return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string NumberText(uint32_t bits)
{
    return std::to_string(static_cast<int32_t>(bits));
}

}  // namespace qor

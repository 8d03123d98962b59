#include "plugin/StateXmlGuard.h"

#include "plugin/StateTreeNames.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace
{
// Levels of elements, the document element being the first. We write two
// ("Parameters" and its "PARAM" children); a little room is left for
// hand-edited files, none for stack-deep or quadratic nesting.
constexpr int maximumNesting = 8;

// The names a restore adds to the tree (a "PARAM" child with "id" and "value"
// for each parameter the document leaves out) and the one the editor adds: the
// next save may hold them although the document does not.
constexpr std::array<std::string_view, 4> namesThePlugInAdds { StateTreeNames::parameterChild, StateTreeNames::parameterId,
                                                               StateTreeNames::parameterValue, StateTreeNames::theme };

// Strict UTF-8: no stray or missing continuation bytes, no overlong forms, surrogates or code points beyond U+10FFFF.
bool isValidUtf8 (const unsigned char* text, int numBytes) noexcept
{
    for (int i = 0; i < numBytes;)
    {
        const auto lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        std::uint32_t codePoint = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, codePoint = lead & 0x07u;
        else
            return false;

        if (numBytes - i - 1 < extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = text[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if ((extra == 2 && (codePoint < 0x800 || (codePoint >= 0xd800 && codePoint <= 0xdfff)))
            || (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10ffff)))
            return false;

        i += extra + 1;
    }
    return true;
}

// A one-pass check of the text against the small XML grammar we write. It
// never looks past `end` and keeps no more than maximumNesting open names and
// StateXmlLimits::distinctNames distinct ones.
class OurXmlGrammar
{
public:
    OurXmlGrammar (const char* textBegin, const char* textEnd) noexcept : p (textBegin), end (textEnd)
    {
        for (const auto added : namesThePlugInAdds)
            namesSeen[static_cast<size_t> (numNamesSeen++)] = added;
    }

    bool matchesWholeText() noexcept
    {
        skipWhitespace();
        if (startsWith ("<?xml") && ! skipDeclaration())
            return false;
        if (! skipSpaceAndComments())
            return false;

        if (! element())
            return false;

        return skipSpaceAndComments() && p == end;
    }

private:
    const char* p;
    const char* const end;
    std::array<std::string_view, maximumNesting> openNames {};
    int depth = 0;
    std::array<std::string_view, StateXmlLimits::distinctNames> namesSeen {};
    int numNamesSeen = 0;

    static bool isWhitespace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isAsciiLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    static bool isNameStart (char c) noexcept { return isAsciiLetter (c) || c == '_' || c == ':'; }
    static bool isNameChar (char c) noexcept { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    static int digitValue (char c, bool hex) noexcept
    {
        if (isDigit (c))
            return c - '0';
        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool atEnd() const noexcept { return p == end; }
    bool at (char c) const noexcept { return p != end && *p == c; }

    bool startsWith (std::string_view s) const noexcept
    {
        return static_cast<size_t> (end - p) >= s.size() && std::memcmp (p, s.data(), s.size()) == 0;
    }

    bool consume (std::string_view s) noexcept
    {
        if (! startsWith (s))
            return false;
        p += s.size();
        return true;
    }

    bool skipWhitespace() noexcept
    {
        const auto* start = p;
        while (! atEnd() && isWhitespace (*p))
            ++p;
        return p != start;
    }

    // "<?xml", whitespace, its pseudo-attributes, "?>".
    bool skipDeclaration() noexcept
    {
        p += 5;
        if (! skipWhitespace())
            return false;
        while (! atEnd() && std::strchr ("<>&?", *p) == nullptr)
            ++p;
        return consume ("?>");
    }

    // "<!--", text without "--", "-->": the reader ends a comment at the first
    // "-->", as XML does. The save drops comments.
    bool comment() noexcept
    {
        p += 4; // "<!--"
        for (; ! atEnd(); ++p)
            if (startsWith ("--"))
                return consume ("-->");
        return false;
    }

    // Before and after the document element.
    bool skipSpaceAndComments() noexcept
    {
        for (;;)
        {
            skipWhitespace();
            if (! startsWith ("<!--"))
                return true;
            if (! comment())
                return false;
        }
    }

    bool name (std::string_view& result) noexcept
    {
        const auto* start = p;
        if (atEnd() || ! isNameStart (*p))
            return false;
        while (! atEnd() && isNameChar (*p))
            ++p;
        result = std::string_view (start, static_cast<size_t> (p - start));
        return true;
    }

    // A tag or attribute name, which the reader keeps in its string pool.
    bool pooledName (std::string_view& result) noexcept
    {
        if (! name (result))
            return false;

        const auto seenEnd = namesSeen.begin() + numNamesSeen;
        if (std::find (namesSeen.begin(), seenEnd, result) != seenEnd)
            return true;
        if (numNamesSeen == StateXmlLimits::distinctNames)
            return false;
        namesSeen[static_cast<size_t> (numNamesSeen++)] = result;
        return true;
    }

    // One of the five predefined entities, or a numeric character reference
    // naming a Unicode scalar value other than U+0000, terminated by ';'.
    bool reference() noexcept
    {
        ++p; // '&'
        for (const auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (consume (entity))
                return true;

        if (! consume ("#"))
            return false;

        const bool hex = consume ("x");
        const int maximumDigits = hex ? 6 : 7; // enough for U+10FFFF, and within what the reader takes
        std::uint32_t codePoint = 0;
        int digits = 0;
        for (; ! atEnd() && *p != ';'; ++p, ++digits)
        {
            const auto digit = digitValue (*p, hex);
            if (digits == maximumDigits || digit < 0)
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + static_cast<std::uint32_t> (digit);
        }

        return consume (";") && digits > 0 && codePoint != 0 && codePoint <= 0x10ffff
               && (codePoint < 0xd800 || codePoint > 0xdfff);
    }

    // The framework reads an attribute named "base64:..." as binary data of
    // the size its value claims, which the next save writes out in full: a few
    // bytes can claim gigabytes, a negative size throws. We write none.
    static bool namesBinaryData (std::string_view attributeName) noexcept
    {
        constexpr std::string_view binaryPrefix = "base64:";
        return attributeName.compare (0, binaryPrefix.size(), binaryPrefix) == 0;
    }

    // One character of an attribute value, given as a reference or as it is;
    // `counted` when it is a reference in the text or in the next save.
    bool valueCharacter (bool& counted) noexcept
    {
        if (*p == '&')
        {
            counted = true;
            return reference();
        }

        // Past ASCII, a character is written as a reference; the text is valid
        // UTF-8, so its continuation bytes follow.
        const auto lead = static_cast<unsigned char> (*p++);
        counted = isWrittenAsReference (lead);
        if (lead >= 0x80)
            while (! atEnd() && (static_cast<unsigned char> (*p) & 0xc0) == 0x80)
                ++p;
        return true;
    }

    bool quotedValue() noexcept
    {
        if (! at ('"') && ! at ('\''))
            return false;
        const auto quote = *p++;
        int references = 0;
        while (! atEnd() && *p != quote)
        {
            bool counted = false;
            if (*p == '<' || ! valueCharacter (counted))
                return false;
            if (counted && ++references > StateXmlLimits::referencesPerAttributeValue)
                return false;
        }
        return consume (std::string_view (&quote, 1));
    }

    // After the tag name: (whitespace name = "value")* whitespace? then "/>" or ">",
    // no name twice. Returns false on anything else; sets `isEmpty` for "/>".
    bool attributesAndTagEnd (bool& isEmpty) noexcept
    {
        // Distinct, so no more than the distinct names of the whole document.
        std::array<std::string_view, StateXmlLimits::distinctNames> names {};
        size_t numNames = 0;

        for (;;)
        {
            const bool spaced = skipWhitespace();
            isEmpty = consume ("/>");
            if (isEmpty || consume (">"))
                return true;

            std::string_view attributeName;
            if (! spaced || ! pooledName (attributeName) || namesBinaryData (attributeName))
                return false;
            const auto namesEnd = names.begin() + static_cast<std::ptrdiff_t> (numNames);
            if (std::find (names.begin(), namesEnd, attributeName) != namesEnd)
                return false;
            names[numNames++] = attributeName;
            skipWhitespace();
            if (! consume ("="))
                return false;
            skipWhitespace();
            if (! quotedValue())
                return false;
        }
    }

    // The document element and everything inside it, iteratively.
    bool element() noexcept
    {
        do
        {
            if (! consume ("<"))
                return false;

            if (consume ("/"))
            {
                std::string_view closing;
                if (depth == 0 || ! name (closing) || closing != openNames[static_cast<size_t> (depth - 1)])
                    return false;
                skipWhitespace();
                if (! consume (">"))
                    return false;
                --depth;
            }
            else
            {
                std::string_view opening;
                bool isEmpty = false;
                if (depth == maximumNesting || ! pooledName (opening) || ! attributesAndTagEnd (isEmpty))
                    return false;
                if (! isEmpty)
                    openNames[static_cast<size_t> (depth++)] = opening;
            }

            if (depth > 0 && ! characterData())
                return false;
        } while (depth > 0);

        return true;
    }

    // Text and comments between tags, up to the next tag.
    bool characterData() noexcept
    {
        while (! atEnd())
        {
            if (startsWith ("<!--"))
            {
                if (! comment())
                    return false;
            }
            else if (*p == '<')
            {
                return true;
            }
            else if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        return false;
    }
};
} // namespace

std::optional<int> stateXmlBytesToRead (const void* data, int sizeInBytes)
{
    // The framing that the framework's getXmlFromBinary reads.
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    // The reader stops at the first zero byte or after `length`, cut to the
    // data. Past the bound the text is refused without reading it further.
    const auto* text = bytes + headerBytes;
    const auto available = std::min (length, sizeInBytes - headerBytes);
    const auto* textEnd = std::find (text, text + std::min (available, StateXmlLimits::textBytes + 1), static_cast<unsigned char> (0));
    const auto textBytes = static_cast<int> (textEnd - text);
    if (textBytes > StateXmlLimits::textBytes || ! isValidUtf8 (text, textBytes))
        return {};

    if (! OurXmlGrammar (reinterpret_cast<const char*> (text), reinterpret_cast<const char*> (textEnd)).matchesWholeText())
        return {};
    return headerBytes + textBytes;
}

bool isWrittenAsReference (std::uint32_t codePoint) noexcept
{
    // The writer keeps ASCII letters, digits and these as they are.
    constexpr std::string_view keptAsTheyAre = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    if (codePoint >= 0x80)
        return true;
    const auto c = static_cast<char> (codePoint);
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return ! letterOrDigit && keptAsTheyAre.find (c) == std::string_view::npos;
}

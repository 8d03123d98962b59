#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// State blocks made by hand, in the framework's binary XML layout: a magic
// number, a 32-bit length, the text and a closing zero byte.
namespace lumbrek_test
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

// A block around any bytes, with the length field and magic number as given.
inline juce::MemoryBlock blockAroundBytes (const std::string& bytes, std::optional<juce::uint32> lengthField = {},
                                           juce::uint32 magicNumber = binaryXmlMagic)
{
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (magicNumber));
    out.writeInt (static_cast<int> (lengthField.value_or (static_cast<juce::uint32> (bytes.size()))));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock blockAround (const juce::String& text, std::optional<juce::uint32> lengthField = {},
                                      juce::uint32 magicNumber = binaryXmlMagic)
{
    return blockAroundBytes (text.toStdString(), lengthField, magicNumber);
}

inline juce::String document (const juce::String& body, const juce::String& tag = "Parameters",
                              const juce::String& attributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + attributes + ">" + body + "</" + tag + ">";
}

inline juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// `body` in a document whose root carries a foreign attribute: `extra`, then
// `letters` plain letters.
inline juce::String documentWithANote (const juce::String& body, int letters, const juce::String& extra = {})
{
    return document (body, "Parameters", " note=\"" + extra + juce::String::repeatedString ("a", letters) + "\"");
}

// The same, with as many letters as make `textBytes` of text.
inline juce::String documentWithANotePaddedTo (const juce::String& body, int textBytes, const juce::String& extra = {})
{
    return documentWithANote (body, textBytes - static_cast<int> (documentWithANote (body, 0, extra).getNumBytesAsUTF8()), extra);
}

// "<Parameters note="aaa..."/>": `textBytes` of text with no declaration and no child.
inline juce::String bareRootPaddedTo (int textBytes)
{
    const juce::String unpadded = "<Parameters note=\"\"/>";
    return "<Parameters note=\"" + juce::String::repeatedString ("a", textBytes - unpadded.length()) + "\"/>";
}

// `count` attributes with distinct names (" a0=\"0\" a1=\"1\" ..."), to put on
// an element. Built in a stream: a string grown by appending copies itself
// each time.
inline juce::String manyAttributes (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << " a" << i << "=\"" << i << "\"";
    return out.toString();
}

// Elements nested `levels` deep, to put inside a document element.
inline juce::String nested (int levels)
{
    return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
}
} // namespace lumbrek_test

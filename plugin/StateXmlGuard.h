#pragma once

// The framework's XML reader has faults that a crafted or damaged text reaches:
// it can hang on a processing instruction, recurse without bound on a
// self-referencing entity or on deep nesting, and read past the end of its text
// on a cut-off character reference or invalid UTF-8. Its time grows with the
// square of the number of distinct names: the reader inserts each new tag or
// attribute name into a sorted string pool, and the next save checks each
// attribute of an element against those before it. It also grows with the
// square of the references in one attribute value, each of which copies the
// value read so far. An attribute it reads as binary data can claim any size.
// A restore therefore hands it only text of the kind this plug-in writes.

// Bounds on the document, generous over what we write (five names, no
// references) to leave room for hand-edited files.
namespace StateXmlLimits
{
// Tag and attribute names, each counted once however often it appears.
constexpr int distinctNames = 64;
constexpr int referencesPerAttributeValue = 64;
} // namespace StateXmlLimits

// True when the binary XML block (magic number, 32-bit length, text) frames
// text the reader may be given: strict UTF-8 holding an optional XML
// declaration and one element tree of shallow depth with few distinct names,
// whose only references are the five predefined entities and well-formed
// numeric character references, few in each attribute value, and no attribute
// the reader takes for binary data. Blocks the framework refuses by its own
// header checks (too short, length field zero or negative) count as safe; it
// never parses them.
bool isSafeToParseAsStateXml (const void* data, int sizeInBytes);

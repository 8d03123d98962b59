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
// An attribute given twice is kept twice: the parameters read the first, the
// next save keeps the last. A restore therefore hands it only text of the kind
// this plug-in writes, and only text whose next save the guard accepts again.

#include <cstdint>
#include <optional>

// Bounds on the document, generous over what we write (about 200 bytes, five
// names, no references) to leave room for hand-edited files. Each holds for the
// document as read and for every one the saves after it write, whatever the
// user changes in between: the names and references count as the save writes
// them, and a restore refuses a document whose longest save would pass the
// text bound (longestSaveTextBytes).
namespace StateXmlLimits
{
// The text, up to its first zero byte: some 80 times what we write. Every cost
// of a restore and of the save after it grows with the text, in memory up to
// some 60 times over it: the costliest 16 KiB restores and saves again in about
// 5 ms and 1 MB, where 16 MB took 5 s and 1 GB, and 100 MB ran out of memory.
constexpr int textBytes = 16 * 1024;

// Tag and attribute names, each counted once however often it appears,
// together with those the restore and the editor add to the tree.
constexpr int distinctNames = 64;

// The references in one attribute value, as read or as the save writes them:
// each character given as a reference, or that the save writes as one.
constexpr int referencesPerAttributeValue = 64;
} // namespace StateXmlLimits

// The binary XML block (magic number, 32-bit length, text) cut to what the
// framework's getXmlFromBinary may be handed of it: the header and the text up
// to its first zero byte, the only part its reader uses. The reader would
// otherwise copy every byte the length field claims. Nothing when the block is
// not to be read: when the framework's own header checks refuse it (too short,
// length field zero or negative), or when its text is not at most
// StateXmlLimits::textBytes of strict UTF-8 holding an optional XML
// declaration and one element tree of shallow depth with few distinct names,
// no name twice on one element, whose only references are the five predefined
// entities and well-formed numeric character references, few in each
// attribute value, with no attribute the reader takes for binary data, and
// with well-formed comments only where XML allows them. Reads no more than
// StateXmlLimits::textBytes + 1 bytes of text.
std::optional<int> stateXmlBytesToRead (const void* data, int sizeInBytes);

// Whether the framework's XML writer puts this character of an attribute
// value into the saved text as a reference ("&amp;", "&#233;", ...).
bool isWrittenAsReference (std::uint32_t codePoint) noexcept;

// Packing and unpacking index pages between a key's page slot on disk
// (items of KeyLen + 9 bytes) and the in-memory IsamPage (items of 44 bytes).
//
// Unpacking is the one place where page bytes from a file enter the engine,
// so it checks every count, length and page number it takes; a page that
// fails is refused, never followed. No I/O here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "data/isam/isam_format.h"

namespace qv {

// Unpacks the slot bytes (at least 6 + ItemsOnPage * (KeyLen + 9) of them)
// into `page`. Checks: 1 <= ItemsOnPage <= 62, every key length <= KeyLen,
// every page reference in 0..NumRec, and the page is a leaf (all references
// 0) or an inner page (all non-zero). Returns nullptr on success, else what
// is wrong (a fixed text). Key bytes past KeyLen are undefined in `page`:
// nothing reads them and packing never writes them.
const char* IsamUnpackPage(std::span<const std::uint8_t> slot, int KeyLen, std::int32_t NumRec,
                           IsamPage& page);

// Unpacks the bytes of a slot that passed IsamUnpackPage before (a checked
// copy): the same result without the checks.
void IsamUnpackCheckedPage(const std::uint8_t* slot, int KeyLen, IsamPage& page);

// Packs `page` into `out` (room for PageLen bytes) and returns the number of
// bytes that make up the stored page: 6 + ItemsOnPage * (KeyLen + 9).
std::size_t IsamPackPage(const IsamPage& page, int KeyLen, std::span<std::uint8_t> out);

}  // namespace qv

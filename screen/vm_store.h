// The VM store: where windows keep the graphics they cover while they are
// open. Each handle holds one saved area. The store lives in expanded memory
// (EMS pages mapped one at a time into the first physical page of the frame)
// when an EMS driver answers, else in temporary files, and it is brought up
// when the first window asks for a handle and taken down when the last one
// is released, so that the next open probes EMS again.
//
//   store mode   0 not set up, 1 temporary files, 2 EMS
//   EMS copies   16384-byte pages, logical page i of the handle mapped for
//                bytes i*16384 .. i*16384+16383 of the area
//   file copies  pieces of at most 65534 bytes from the file's start; every
//                write rewrites the file from its start, so a handle holds
//                exactly one area
//
// Temporary files are made by mkstemp in the directory named by TMP (when
// that directory exists, else /tmp) with the prefix "vmm", and deleted when
// their handle is released.
#pragma once

#include <cstdint>

#include "platform/pc98.h"

namespace mox {

using vm_handle = std::int16_t;

inline constexpr int kVmModeNone = 0;
inline constexpr int kVmModeFiles = 1;
inline constexpr int kVmModeEms = 2;
inline constexpr std::uint32_t kVmEmsPage = 16384;
inline constexpr std::uint32_t kVmFilePiece = 65534;

// The EMS driver's services as the store calls them. The machine's own by
// default; tests put in a table whose calls fail.
struct vm_ems_ops {
  int (*status)();
  int (*mappable_count)(int& count);
  int (*mappable_array)(ems_mappable_page* array, int& count);
  int (*allocate)(int pages, int& handle);
  int (*map)(int handle, int logical, int physical);
  int (*release)(int handle);
  std::uint8_t* (*frame)(std::uint16_t segment);
};
// null puts the machine's services back.
void vm_set_ems_ops(const vm_ems_ops* ops);
[[nodiscard]] const vm_ems_ops& vm_machine_ems_ops();

// Sets the store up for `mode` (below 2 taken as the store mode; 2 and more
// ask for EMS and fall back to files when the driver's status call fails).
// 0 when usable or already set up; else the EMS status byte of the failing
// call, or 1 when the page-address array cannot be had; the store then stays
// not set up.
[[nodiscard]] int vm_init(int mode);
// Frees the page-address array and clears the EMS state and the store mode.
void vm_release();

// A handle for an area of `size` bytes: 0 and the handle, or 1 (files, or no
// store) or the EMS status.
[[nodiscard]] int vm_open(std::uint32_t size, vm_handle& handle);
// Releases the handle (its EMS pages, or its file, which is deleted): the
// EMS status in EMS mode; 0 in file mode when the file was closed and
// deleted, else 1; 1 with no store.
int vm_close(vm_handle handle);
// Stores (loads) `size` bytes under the handle: 0, or non-zero.
[[nodiscard]] int vm_write(vm_handle handle, const void* buffer, std::uint32_t size);
[[nodiscard]] int vm_read(vm_handle handle, void* buffer, std::uint32_t size);

// The mode asked for when the store is next set up (initially 3: EMS).
void vm_set_mode(int mode);
[[nodiscard]] int vm_get_mode();

// The window layer's pair: sets the store up with the requested mode when
// it is not set up yet, then opens a handle; counts every handle handed
// out. The handle, or 0 (the set-up is retried at the next call).
[[nodiscard]] vm_handle win_vm_open(std::uint32_t size);
// Releases the handle and, with the last one, takes the store down. 0.
int win_vm_close(vm_handle handle);

// For tests: the store mode in force and the handles handed out by
// win_vm_open and not yet released.
[[nodiscard]] int vm_store_mode();
[[nodiscard]] int vm_open_handles();

}  // namespace mox

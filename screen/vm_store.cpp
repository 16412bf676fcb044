// The VM store over the machine's EMS page store or temporary files.
#include "screen/vm_store.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "engine/memory_block.h"
#include "platform/file_io.h"
#include "platform/temp_file.h"

namespace mox {
namespace {

// Keeps saved areas in EMS pages or temporary files behind one set of calls, with the choice
// between the two held as a mode in a single shared state object. vm_init picks the mode, and
// vm_open, vm_write, vm_read and vm_close branch on it, so a handle means something only while the
// mode it was opened under is in force. The win_ pair sits on top and counts handles: the first
// open runs vm_init, the last close runs vm_release. Driver calls go through a replaceable table
// that starts as the machine's own services.
const vm_ems_ops kMachineEms = {ems_status, ems_mappable_count, ems_mappable_array, ems_allocate,
                                ems_map,    ems_release,        ems_frame};

struct vm_state {
  const vm_ems_ops* ems = &kMachineEms;
  int mode = kVmModeNone;  // store mode
  int requested = 3;       // asked for at the next set-up
  int pages = 0;           // mappable physical pages
  ems_mappable_page* array = nullptr;
  std::uint16_t frame = 0;  // segment of the page frame, 0 when none
  int physical = 0;         // physical page number of the frame
  int open_count = 0;       // handles out through win_vm_open
  // Kept apart from mode, because vm_init succeeds for a requested mode of 0 or less and yet
  // leaves the store mode at none.
  bool set_up = false;
  // Names of the open temporary files by descriptor, so that each can be
  // deleted when it is released.
  std::map<int, std::string> names;
};

vm_state& vm() {
  static vm_state s;
  return s;
}

// Rounds up to whole pages: 16384 bytes need 1 page, 16385 need 2, and 0 need none.
std::uint32_t pages_for(std::uint32_t size) { return (size + kVmEmsPage - 1) / kVmEmsPage; }

std::string temp_dir() {
  std::string dir = temp_directory();
  if (!file_exists(dir.c_str())) dir = "/tmp";
  return dir;
}

// Copies between the buffer and the area page by page through the frame.
int ems_copy(vm_handle handle, std::uint8_t* buffer, std::uint32_t size, bool write) {
  vm_state& s = vm();
  if (s.frame == 0) return 1;
  const std::uint32_t n = pages_for(size);
  // An area of 40000 bytes takes three rounds of 16384, 16384 and 7232 bytes. Each round maps its
  // page over the one before, so a page must be copied before the next map call.
  for (std::uint32_t i = 0; i < n; ++i) {
    int r = s.ems->map(handle, static_cast<int>(i), s.physical);
    if (r != 0) return r;
    std::uint8_t* frame = s.ems->frame(s.frame);
    if (frame == nullptr) return 0x80;
    const std::uint32_t part = std::min(size - i * kVmEmsPage, kVmEmsPage);
    if (write)
      std::memcpy(frame, buffer + i * kVmEmsPage, part);
    else
      std::memcpy(buffer + i * kVmEmsPage, frame, part);
  }
  // Logical page 0xFFFF unmaps the physical page by the EMS convention. The status of this last
  // call is the result of the whole copy.
  return s.ems->map(handle, 0xFFFF, s.physical);
}

// Moves the area in pieces at matching offsets of file and buffer: 65535 bytes go as 65534 and
// then 1. A short transfer counts as failure, and a size of 0 succeeds without touching the file.
int file_copy(vm_handle handle, std::uint8_t* buffer, std::uint32_t size, bool write) {
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t part = std::min(size - done, kVmFilePiece);
    const std::int64_t moved = write ? file_write_at(handle, done, buffer + done, part)
                                     : file_read_at(handle, done, buffer + done, part);
    if (moved != static_cast<std::int64_t>(part)) return 1;
    done += part;
  }
  return 0;
}

}  // namespace

void vm_set_ems_ops(const vm_ems_ops* ops) { vm().ems = ops != nullptr ? ops : &kMachineEms; }
const vm_ems_ops& vm_machine_ems_ops() { return kMachineEms; }

int vm_init(int mode) {
  vm_state& s = vm();
  if (s.mode != kVmModeNone) return 0;
  if (mode < kVmModeEms) {
    s.mode = mode < 0 ? kVmModeNone : mode;
    return 0;
  }
  if (s.ems->status() != 0) {
    s.mode = kVmModeFiles;
    return 0;
  }
  int count = 0;
  int r = s.ems->mappable_count(count);
  // A driver that reports success but no pages is turned into an error, since element 0 of the
  // array is read below.
  if (r == 0 && count <= 0) r = 0x80;
  if (r == 0) {
    s.pages = count;
    s.array = static_cast<ems_mappable_page*>(
        dos_alloc(static_cast<std::size_t>(count) * sizeof(ems_mappable_page)));
    if (s.array == nullptr) r = 1;
  }
  if (r == 0) {
    int filled = count;
    r = s.ems->mappable_array(s.array, filled);
    if (r == 0 && filled == count) {
      s.frame = s.array[0].segment;
      s.physical = s.array[0].physical;
      s.mode = kVmModeEms;
      return 0;
    }
    if (r == 0) r = 0x80;  // the driver listed another number of pages
  }
  // Reached only on failure: frees an array that was obtained and clears the page count, so that a
  // later vm_init starts from nothing.
  vm_release();
  return r;
}

void vm_release() {
  vm_state& s = vm();
  dos_free(s.array);
  s.array = nullptr;
  s.pages = 0;
  s.frame = 0;
  s.physical = 0;
  s.mode = kVmModeNone;
}

int vm_open(std::uint32_t size, vm_handle& handle) {
  vm_state& s = vm();
  // Cleared first so that every failing return leaves 0, the value win_vm_open passes on as no
  // handle.
  handle = 0;
  if (s.mode == kVmModeEms) {
    int h = 0;
    int r = s.ems->allocate(static_cast<int>(pages_for(size)), h);
    if (r != 0) return r;
    handle = static_cast<vm_handle>(h);
    return 0;
  }
  if (s.mode == kVmModeFiles) {
    std::string name;
    int fd = file_create_temp(temp_dir().c_str(), "vmm", &name);
    if (fd < 0) return 1;
    s.names[fd] = name;
    handle = static_cast<vm_handle>(fd);
    return 0;
  }
  return 1;
}

int vm_close(vm_handle handle) {
  vm_state& s = vm();
  if (s.mode == kVmModeEms) return s.ems->release(handle);
  if (s.mode == kVmModeFiles) {
    auto it = s.names.find(handle);
    if (it == s.names.end()) return 1;  // not one of ours: never closed twice
    int r = file_close(handle) == 0 ? 0 : 1;
    if (file_remove(it->second.c_str()) != 0) r = 1;
    // The entry goes even when closing or deleting failed, so a second vm_close with this handle
    // returns 1 at the lookup.
    s.names.erase(it);
    return r;
  }
  return 1;
}

int vm_write(vm_handle handle, const void* buffer, std::uint32_t size) {
  auto* b = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
  if (vm().mode == kVmModeEms) return ems_copy(handle, b, size, true);
  if (vm().mode == kVmModeFiles) return file_copy(handle, b, size, true);
  return 1;
}

int vm_read(vm_handle handle, void* buffer, std::uint32_t size) {
  auto* b = static_cast<std::uint8_t*>(buffer);
  if (vm().mode == kVmModeEms) return ems_copy(handle, b, size, false);
  if (vm().mode == kVmModeFiles) return file_copy(handle, b, size, false);
  return 1;
}

// Takes effect at the next set-up; while win_vm_open has handles out, the mode in force stays as
// it is.
void vm_set_mode(int mode) { vm().requested = mode; }
int vm_get_mode() { return vm().requested; }

vm_handle win_vm_open(std::uint32_t size) {
  vm_state& s = vm();
  if (!s.set_up) {
    if (vm_init(s.requested) != 0) return 0;
    s.set_up = true;
  }
  vm_handle h = 0;
  if (vm_open(size, h) != 0) h = 0;
  if (h != 0) ++s.open_count;
  // A store that hands out nothing is taken down again, so that the next
  // open starts over (and probes EMS again).
  if (s.open_count == 0) {
    vm_release();
    s.set_up = false;
  }
  return h;
}

int win_vm_close(vm_handle handle) {
  vm_state& s = vm();
  (void)vm_close(handle);
  if (s.open_count > 0) --s.open_count;
  if (s.open_count == 0 && s.set_up) {
    vm_release();
    s.set_up = false;
  }
  return 0;
}

int vm_store_mode() { return vm().mode; }
int vm_open_handles() { return vm().open_count; }

}  // namespace mox

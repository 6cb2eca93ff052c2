// SPDX-License-Identifier: MIT
// Watchers from outside the model (the tests' library) see what crosses the
// board here: every register access through the bus, every ioctl on a kernel
// node and every trace event.
// Each is set once as the watching program starts; none is set in a program
// that only runs on the board.
#ifndef HWSIM_OBSERVERS_H
#define HWSIM_OBSERVERS_H

#include <cstdint>
#include <string>

namespace hwsim {

// `value` is the word written or the word the read returned. Called with the
// board's lock held.
using AccessObserver = void (*)(uintptr_t va, bool write, uint32_t value);
void observe_accesses(AccessObserver observer);

// `ev` is the event's kind, `json` its line without the line end. Called
// from the thread that logs, one event at a time.
using EventObserver = void (*)(const std::string& ev, const std::string& json);
void observe_events(EventObserver observer);

// An ioctl on one of the kernel's nodes (kernel_nodes.h): the file it went
// to, as NodeFile::name gives it, and the request. Called before it is
// answered, on the caller's thread.
using NodeCallObserver = void (*)(const std::string& file, unsigned long request);
void observe_node_calls(NodeCallObserver observer);

}  // namespace hwsim

#endif

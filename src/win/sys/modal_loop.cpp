/*
 * Counts live ModalLoop objects per thread; a count, unlike a flag, survives nesting.
 */
#include "sys/modal_loop.h"

namespace kestal::win {
namespace {

thread_local int modal_depth = 0;

}  // namespace

ModalLoop::ModalLoop() { ++modal_depth; }

ModalLoop::~ModalLoop() { --modal_depth; }

bool inside_modal_loop() { return modal_depth > 0; }

}  // namespace kestal::win

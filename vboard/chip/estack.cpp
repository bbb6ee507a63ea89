// The vector table's first word names the top of the stack; on the host the
// processor's stack is the host's, so any static storage stands in for it.
extern "C" {
alignas(8) char _estack[8];
}

// Splitting of a closed vertex walk that touches itself into simple loops.
#pragma once

#include <vector>

namespace meshthin {

// Walks the loop once with a stack of the vertices passed: a vertex met again closes
// the stretch since its first visit, which is emitted as a loop of its own and cut
// back to that vertex; what remains at the end is emitted last. Inner loops come out
// before the loops around them, in the order they close. `posOf` maps a vertex id to
// its stack position; it must hold -1 for every vertex of the loop and is left so.
template <class Emit>
void splitClosedWalk(const int* loop, int count, std::vector<int>& stack, std::vector<int>& posOf, Emit emit) {
  stack.clear();
  for (int i = 0; i < count; ++i) {
    const int v = loop[i];
    const int q = posOf[v];
    if (q >= 0) {
      emit(stack.data() + q, static_cast<int>(stack.size()) - q);
      for (std::size_t k = static_cast<std::size_t>(q) + 1; k < stack.size(); ++k) posOf[stack[k]] = -1;
      stack.resize(static_cast<std::size_t>(q) + 1);
    } else {
      posOf[v] = static_cast<int>(stack.size());
      stack.push_back(v);
    }
  }
  if (!stack.empty()) emit(stack.data(), static_cast<int>(stack.size()));
  for (const int v : stack) posOf[v] = -1;
}

}  // namespace meshthin

// The stylizer service program.
#include <cstdio>

int main() {
  std::puts("stylvane_api: not built yet");
  return 1;
}

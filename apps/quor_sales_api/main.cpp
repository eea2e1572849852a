// The offer service program.
#include <cstdio>

int main() {
  std::puts("quor_sales_api: not built yet");
  return 1;
}

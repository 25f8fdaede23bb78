/* The library's public header compiles as C as well as C++. */
#include "sonidec.h"

int sonidec_c_header_check(void) {
  bool ok = init();
  return ok ? (int)GetLength() : SONIDEC_INCORRECT_MODE;
}

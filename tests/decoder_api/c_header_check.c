/* The library's public headers compile as C as well as C++. */
#include "sonidec.h"
#include "sonidec_exports.h"

#define SONIDEC_COUNT(name, player) +1
enum { sonidec_export_count = 0 SONIDEC_EXPORTS(SONIDEC_COUNT) };

int sonidec_c_header_check(void) {
  bool ok = init();
  return ok ? (int)GetLength() + sonidec_export_count : SONIDEC_INCORRECT_MODE;
}

// The application error: an exception that carries one complete message text,
// as the user is to see it. Operations of the player raise it; the command
// that started the operation lets it reach the handler that shows it.
#ifndef PLATFORM_APP_ERROR_H
#define PLATFORM_APP_ERROR_H

#include <stdexcept>
#include <string>

class AppError : public std::runtime_error {
 public:
  explicit AppError(const std::string& message) : std::runtime_error(message) {}
  // The message text, unchanged.
  const char* Message() const noexcept { return what(); }
};

#endif  // PLATFORM_APP_ERROR_H

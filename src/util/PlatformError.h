#pragma once
// A failure of the platform that the user must learn of ("Cannot create file %s", "Cannot open
// clipboard"). Thrown where the platform call fails, shown once by the application's error
// report; the command ends there and the program goes on.

#include <stdexcept>
#include <string>

class TPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the error report says when memory runs out.
inline constexpr const char* OutOfMemoryText = "Out of memory";

#pragma once
// The signal sounds: a WAV file from the sound folder played once on the default audio output, the
// call answering when the sound has ended.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "src/app_error.hpp"

namespace quorvanel::app {

// Where the interface's sounds live, relative to the working directory.
inline constexpr std::string_view SOUND_FOLDER = "audio";

// A sound file's name must name a file directly in the sound folder: not empty, not "." or "..", no
// "/" or "\", no NUL.
[[nodiscard]] bool is_plain_file_name(std::string_view name);

// Opens the default output (StreamError), reads folder/name (Io; a name that is not plain is refused
// before anything is opened), decodes it by its content (DecoderError), plays it and returns when it
// has been played to its end. Every call has its own output, so calls overlap.
[[nodiscard]] std::expected<void, AppError> play_sound(const std::filesystem::path& folder,
                                                       std::string_view name);

// The command: the sound named `filename` in SOUND_FOLDER.
[[nodiscard]] std::expected<void, AppError> play_audio(const std::string& filename);

}  // namespace quorvanel::app

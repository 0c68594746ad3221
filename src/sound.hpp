#pragma once
// The signal sounds: a WAV file from the sound folder played once on the default audio output, the
// call answering when the sound has ended. One audio worker owns the output for the whole program:
// it opens the output for the first sound, mixes the sounds that overlap, closes it after the last,
// and is joined at exit, so no sound outlives the output it plays on.

#include <SDL.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/app_error.hpp"

namespace quorvanel::app {

// The sound folder's name in the program's own files (shell::program_files_folder).
inline constexpr std::string_view SOUND_FOLDER = "audio";

// A sound file's name must name a file directly in the sound folder: not empty, not "." or "..", no
// "/" or "\", no NUL.
[[nodiscard]] bool is_plain_file_name(std::string_view name);

// Called once, on the audio worker, when a sound has been played to its end or has failed.
using SoundDone = std::function<void(std::expected<void, AppError>)>;

// Hands folder/name to the audio worker and returns at once. The worker refuses a name that is not
// plain before anything is opened (Io), opens the default output (StreamError), reads the file (Io),
// decodes it by its content and converts it to the output's format (DecoderError), plays it and
// then calls `done`. Sounds overlap.
void play_sound_then(const std::filesystem::path& folder, std::string_view name, SoundDone done);
// The same, waiting for the end.
[[nodiscard]] std::expected<void, AppError> play_sound(const std::filesystem::path& folder,
                                                       std::string_view name);

// Samples of the `sound` format in the `out` format; a conversion the engine refuses (a partial
// sample frame among them) is a DecoderError, never silence.
[[nodiscard]] std::expected<std::vector<Uint8>, AppError> convert_samples(const SDL_AudioSpec& sound,
                                                                          std::span<const Uint8> samples,
                                                                          const SDL_AudioSpec& out);

// The command: the sound named `filename` in the sound folder `folder`, answered when it has been
// played.
void play_audio(const std::filesystem::path& folder, SoundDone done, const std::string& filename);

}  // namespace quorvanel::app

#include "src/sound.hpp"

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace quorvanel::app {

namespace {

// SDL's subsystem set-up and tear-down are not safe to run from several threads at once; the
// playing itself is, each call on its own device.
std::mutex& sdl_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The audio subsystem and one output device for one call; closed in reverse order of opening.
class Output {
  public:
    static std::expected<Output, AppError> open() {
        std::lock_guard lock(sdl_mutex());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(AppError::stream(SDL_GetError()));
        SDL_AudioSpec wanted{};
        wanted.freq = 44100;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = 1024;
        SDL_AudioSpec got{};
        SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
        if (device == 0) {
            AppError error = AppError::stream(SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return std::unexpected(std::move(error));
        }
        return Output(device, got);
    }

    Output(Output&& other) noexcept : device_(other.device_), spec_(other.spec_) { other.device_ = 0; }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    Output& operator=(Output&&) = delete;
    ~Output() {
        if (device_ == 0) return;
        std::lock_guard lock(sdl_mutex());
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Converts the decoded sound to the device's format, queues it and waits until it has played.
    std::expected<void, AppError> play(const SDL_AudioSpec& sound, const Uint8* samples, Uint32 length) {
        SDL_AudioStream* stream = SDL_NewAudioStream(sound.format, sound.channels, sound.freq, spec_.format,
                                                     spec_.channels, spec_.freq);
        if (stream == nullptr) return std::unexpected(AppError::decoder(SDL_GetError()));
        std::vector<Uint8> converted;
        if (SDL_AudioStreamPut(stream, samples, static_cast<int>(length)) == 0 &&
            SDL_AudioStreamFlush(stream) == 0) {
            converted.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            int got = SDL_AudioStreamGet(stream, converted.data(), static_cast<int>(converted.size()));
            converted.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        SDL_FreeAudioStream(stream);

        if (SDL_QueueAudio(device_, converted.data(), static_cast<Uint32>(converted.size())) != 0)
            return std::unexpected(AppError::play(SDL_GetError()));
        SDL_PauseAudioDevice(device_, 0);
        while (SDL_GetQueuedAudioSize(device_) > 0) SDL_Delay(5);
        // The queue is empty once the device has taken the last buffer; let that buffer play out.
        SDL_Delay(static_cast<Uint32>(1000 * spec_.samples / spec_.freq) + 1);
        return {};
    }

  private:
    Output(SDL_AudioDeviceID device, SDL_AudioSpec spec) : device_(device), spec_(spec) {}

    SDL_AudioDeviceID device_;
    SDL_AudioSpec spec_;
};

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::expected<void, AppError> play_sound(const std::filesystem::path& folder, std::string_view name) {
    // The name comes from a page; anything but a plain name could reach files outside the folder.
    if (!is_plain_file_name(name)) return std::unexpected(AppError::io("invalid sound file name"));

    auto output = Output::open();
    if (!output) return std::unexpected(std::move(output).error());

    std::ifstream file(folder / std::filesystem::path(name), std::ios::binary);
    if (!file) return std::unexpected(AppError::io(std::strerror(errno)));
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    if (file.bad()) return std::unexpected(AppError::io(std::strerror(errno)));

    SDL_AudioSpec sound{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    SDL_RWops* reader = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (reader == nullptr || SDL_LoadWAV_RW(reader, 1, &sound, &samples, &length) == nullptr)
        return std::unexpected(AppError::decoder(SDL_GetError()));
    auto played = output->play(sound, samples, length);
    SDL_FreeWAV(samples);
    return played;
}

std::expected<void, AppError> play_audio(const std::string& filename) {
    return play_sound(std::filesystem::path(SOUND_FOLDER), filename);
}

}  // namespace quorvanel::app

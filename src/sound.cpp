#include "src/sound.hpp"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace quorvanel::app {

namespace {

// One sound being played: its samples in the output's format and how far the output has got.
struct Voice {
    std::vector<Uint8> samples;
    std::size_t position = 0;
    bool done = false;
};

// The default output, shared by the sounds that play at the same time and mixed in its callback:
// several drivers (the dummy one among them) allow only one open output, yet overlapping calls
// must each be heard. Opened by the first sound and closed after the last.
class Output {
  public:
    static Output& instance() {
        static Output output;
        return output;
    }

    // Opens the output when no sound holds it yet.
    std::expected<void, AppError> acquire() {
        std::lock_guard lock(users_mutex_);
        if (users_ == 0) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                return std::unexpected(AppError::stream(SDL_GetError()));
            SDL_AudioSpec wanted{};
            wanted.freq = 44100;
            wanted.format = AUDIO_S16SYS;
            wanted.channels = 2;
            wanted.samples = 1024;
            wanted.callback = &Output::mix;
            wanted.userdata = this;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &audio_format_, 0);
            if (device_ == 0) {
                AppError error = AppError::stream(SDL_GetError());
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                return std::unexpected(std::move(error));
            }
            SDL_PauseAudioDevice(device_, 0);
        }
        ++users_;
        return {};
    }

    void release() {
        std::lock_guard lock(users_mutex_);
        if (--users_ > 0) return;
        SDL_CloseAudioDevice(device_);  // waits for the callback; it never takes users_mutex_
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    [[nodiscard]] const SDL_AudioSpec& audio_format() const { return audio_format_; }

    // Plays the samples (already in the output's format) and returns when they have been mixed out.
    void play(Voice& voice) {
        if (voice.samples.empty()) return;
        SDL_LockAudioDevice(device_);
        voices_.push_back(&voice);
        SDL_UnlockAudioDevice(device_);
        {
            std::unique_lock lock(done_mutex_);
            finished_.wait(lock, [&] { return voice.done; });
        }
        // The last samples have been handed to the device; let that buffer be heard.
        SDL_Delay(static_cast<Uint32>(1000 * audio_format_.samples / audio_format_.freq) + 1);
    }

  private:
    static void SDLCALL mix(void* self_raw, Uint8* stream, int length) {
        auto* self = static_cast<Output*>(self_raw);
        std::memset(stream, self->audio_format_.silence, static_cast<std::size_t>(length));
        bool any_done = false;
        for (auto* voice : self->voices_) {
            std::size_t n =
                std::min(static_cast<std::size_t>(length), voice->samples.size() - voice->position);
            SDL_MixAudioFormat(stream, voice->samples.data() + voice->position, self->audio_format_.format,
                               static_cast<Uint32>(n), SDL_MIX_MAXVOLUME);
            voice->position += n;
            if (voice->position == voice->samples.size()) {
                std::lock_guard lock(self->done_mutex_);
                voice->done = true;
                any_done = true;
            }
        }
        if (!any_done) return;
        std::erase_if(self->voices_, [](Voice* v) { return v->position == v->samples.size(); });
        self->finished_.notify_all();
    }

    std::mutex users_mutex_;
    int users_ = 0;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec audio_format_{};
    std::vector<Voice*> voices_;  // touched only under the device's lock (the callback holds it)
    std::mutex done_mutex_;
    std::condition_variable finished_;
};

// Holds the output for one call and gives SDL's per-thread error text back when the call ends.
struct OutputLease {
    ~OutputLease() {
        if (held) Output::instance().release();
        SDL_TLSCleanup();
    }
    bool held = false;
};

// The decoded sound in the output's format.
std::expected<std::vector<Uint8>, AppError> convert(const SDL_AudioSpec& sound, const Uint8* samples,
                                                    Uint32 length, const SDL_AudioSpec& out) {
    SDL_AudioStream* stream =
        SDL_NewAudioStream(sound.format, sound.channels, sound.freq, out.format, out.channels, out.freq);
    if (stream == nullptr) return std::unexpected(AppError::decoder(SDL_GetError()));
    std::vector<Uint8> converted;
    if (SDL_AudioStreamPut(stream, samples, static_cast<int>(length)) == 0 &&
        SDL_AudioStreamFlush(stream) == 0) {
        converted.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
        int got = SDL_AudioStreamGet(stream, converted.data(), static_cast<int>(converted.size()));
        converted.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    SDL_FreeAudioStream(stream);
    return converted;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::expected<void, AppError> play_sound(const std::filesystem::path& folder, std::string_view name) {
    // The name comes from a page; anything but a plain name could reach files outside the folder.
    if (!is_plain_file_name(name)) return std::unexpected(AppError::io("invalid sound file name"));

    OutputLease lease;
    auto& output = Output::instance();
    if (auto opened = output.acquire(); !opened) return std::unexpected(std::move(opened).error());
    lease.held = true;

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
    auto converted = convert(sound, samples, length, output.audio_format());
    SDL_FreeWAV(samples);
    if (!converted) return std::unexpected(std::move(converted).error());

    Voice voice{std::move(*converted)};
    output.play(voice);
    return {};
}

std::expected<void, AppError> play_audio(const std::string& filename) {
    return play_sound(std::filesystem::path(SOUND_FOLDER), filename);
}

}  // namespace quorvanel::app

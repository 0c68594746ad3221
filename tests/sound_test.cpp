// Sound playback through SDL: the dummy output driver plays generated WAV files; an unknown driver
// stands for a machine without an audio device.
#include "src/sound.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>

#include "shell/core/app.hpp"
#include "src/app_commands.hpp"
#include "tests/support.hpp"

namespace quorvanel::app::sound_test {
namespace {

namespace fs = std::filesystem;

// A mono 16-bit PCM WAV of `samples` silent samples at 8000 Hz.
void write_wav(const fs::path& file, std::uint32_t samples = 800) {
    // Binary mode matters here: the sample 5 * 512 = 2560 holds the byte 0x0A, which a text stream
    // widens to a two-byte line ending on some platforms.
    std::ofstream out(file, std::ios::binary);
    // The bytes go out as they lie in memory, so the little-endian fields RIFF asks for come out
    // right on a little-endian host.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data = samples * 2;
    out << "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data header make 36, so 800 samples give 1636.
    u32(36 + data);
    out << "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out << "data";
    u32(data);
    // The samples form a ramp from 0 to 7680 in steps of 512 that starts again after 16 samples.
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 16) * 512));
}

class Sound : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL reads this variable when it starts audio, so it has to be set before a test plays
        // anything.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder = dir.path() / "audio";
        fs::create_directories(folder);
        write_wav(folder / "15-sec.wav");
        write_wav(folder / "time-over.wav", 1600);
        // This is a playable file one level above the sound folder, so a refusal of
        // "../outside.wav" can't be put down to a missing file.
        write_wav(dir.path() / "outside.wav");
        std::ofstream(folder / "x.wav") << "this is only text\n";
    }
    // The environment belongs to the whole process; without this, a driver name set by one test
    // would reach the next.
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    test::TempDir dir;
    fs::path folder;
};

TEST_F(Sound, a_wav_plays_to_its_end_and_two_sounds_may_play_at_once) {
    auto played = play_sound(folder, "15-sec.wav");
    // The message after << is evaluated only when the expectation fails, so error() isn't read on
    // a success.
    EXPECT_TRUE(played) << played.error().text();

    // Without launch::async the call could be put off until get(), and the two sounds would play
    // one after the other.
    auto first = std::async(std::launch::async, [&] { return play_sound(folder, "time-over.wav"); });
    auto second = std::async(std::launch::async, [&] { return play_sound(folder, "15-sec.wav"); });
    auto first_played = first.get();
    EXPECT_TRUE(first_played) << kind_name(first_played.error().kind()) << ": "
                              << first_played.error().text();
    auto second_played = second.get();
    EXPECT_TRUE(second_played) << kind_name(second_played.error().kind()) << ": "
                               << second_played.error().text();
}

TEST_F(Sound, a_missing_file_is_an_io_error_and_text_named_wav_a_decoder_error) {
    auto missing = play_sound(folder, "given-penalty.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(missing.error().text(), "No such file or directory");

    auto text = play_sound(folder, "x.wav");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), AppError::Kind::DecoderError);
    EXPECT_FALSE(text.error().text().empty());
}

TEST(SoundConversion, samples_the_engine_cannot_convert_are_a_decoder_error_never_silence) {
    SDL_AudioSpec sound{};
    sound.freq = 8000;
    sound.format = AUDIO_S16SYS;
    sound.channels = 1;
    SDL_AudioSpec out{};
    out.freq = 44100;
    out.format = AUDIO_S16SYS;
    out.channels = 2;
    // Three bytes are a sample and a half of 16-bit mono.
    const std::vector<Uint8> partial = {1, 2, 3};
    auto refused = convert_samples(sound, partial, out);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), AppError::Kind::DecoderError);
    EXPECT_FALSE(refused.error().text().empty());

    // These 1600 bytes are 800 whole samples. The same two specs now convert, so the refusal above
    // came from the half sample and not from the formats.
    const std::vector<Uint8> whole(1600, 0);
    auto converted = convert_samples(sound, whole, out);
    ASSERT_TRUE(converted) << converted.error().text();
    EXPECT_FALSE(converted->empty());
}

// If the device were opened first, the unknown driver would give a StreamError, as in the test
// below; Io with this text shows that the name was checked earlier.
TEST_F(Sound, a_name_that_is_not_a_plain_file_name_is_refused_before_anything_is_opened) {
    // Refused even with no audio output at all: the name is checked first.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    // One name needs the explicit length 12 to keep its NUL and the x after it; built from the
    // bare literal, the string would end at "15-sec.wav", a name that plays.
    const std::vector<std::string> names = {"../outside.wav",
                                            "",
                                            ".",
                                            "..",
                                            "sub/15-sec.wav",
                                            "..\\outside.wav",
                                            std::string("15-sec.wav\0x", 12),
                                            "/etc/passwd"};
    for (const auto& name : names) {
        auto refused = play_sound(folder, name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().kind(), AppError::Kind::Io) << name;
        EXPECT_EQ(refused.error().text(), "invalid sound file name") << name;
    }
}

TEST_F(Sound, without_an_audio_device_even_an_existing_file_answers_a_stream_error) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    auto played = play_sound(folder, "15-sec.wav");
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error().kind(), AppError::Kind::StreamError);
    EXPECT_FALSE(played.error().text().empty());
}

// The play_audio command's answers, one for each name, with the program's sound folder `sounds` and
// no application state.
std::vector<shell::Answer> play_audio_from(const fs::path& sounds, const std::vector<std::string>& names) {
    shell::App app;
    app.set_invoke_handler(make_invoke_handler(command_table(std::string(default_service_base()), sounds)));
    std::vector<shell::Answer> answers;
    for (const auto& name : names) {
        // The reply writes to this local by reference. That holds because get() blocks until the
        // answer is set, before the promise goes out of scope; it also keeps the answers in the
        // order of the names.
        std::promise<shell::Answer> answer;
        app.invoke(shell::Invocation{"play_audio", nlohmann::json{{"filename", name}}, nullptr,
                                     shell::Reply([&](shell::Answer a) { answer.set_value(std::move(a)); })});
        answers.push_back(answer.get_future().get());
    }
    return answers;
}

TEST_F(Sound, the_command_answers_null_or_the_errors_text_and_needs_no_state) {
    auto answers = play_audio_from(folder, {"15-sec.wav", "none.wav", "../outside.wav"});
    const auto& played = answers[0];
    EXPECT_TRUE(played.ok) << played.json;
    EXPECT_EQ(played.json, "null");
    // Errors arrive as JSON strings, so the quotes are part of the expected text.
    EXPECT_EQ(answers[1].json, R"("No such file or directory")");
    EXPECT_EQ(answers[2].json, R"("invalid sound file name")");
}

// The repository's own sounds, named by the interface's one list of them.
const fs::path SOURCE_ROOT = QUORVANEL_SOURCE_ROOT;

// An unreadable file or a list the pattern doesn't find gives an empty vector, so callers have to
// check for that before they loop.
std::vector<std::string> interface_sound_names() {
    std::ifstream file(SOURCE_ROOT / "ui/src/features/scoreboard/sound.ts");
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    std::smatch list;
    if (!std::regex_search(text, list, std::regex(R"(SIGNAL_SOUNDS\s*=\s*\[([^\]]*)\])"))) return {};
    std::vector<std::string> names;
    // The regex iterator points into this string and at the pattern below, so both must be named
    // locals that outlive the loop.
    const std::string items = list[1];
    const std::regex quoted(R"re("([^"]+)")re");
    for (auto it = std::sregex_iterator(items.begin(), items.end(), quoted); it != std::sregex_iterator();
         ++it)
        names.push_back((*it)[1]);
    return names;
}

TEST(RepositorySounds, every_sound_the_interface_names_plays_from_the_repository_folder) {
    const auto names = interface_sound_names();
    // The order counts too, and a sound added to the interface's list must be added here. Stopping
    // here also keeps an empty list from passing the loop below.
    ASSERT_EQ(names, (std::vector<std::string>{"15-sec.wav", "time-over.wav", "added-score.wav",
                                               "given-penalty.wav"}));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto answers = play_audio_from(SOURCE_ROOT / SOUND_FOLDER, names);
    unsetenv("SDL_AUDIODRIVER");
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(answers[i].json, "null") << names[i];
}

// The parts of a WAV file that decide how it sounds.
struct Wav {
    // The zero defaults make a file without a usable fmt chunk fail the format checks instead of
    // reading as PCM.
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<std::int16_t> samples;
};

[[nodiscard]] std::expected<Wav, std::string> read_wav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::unexpected("not a RIFF WAVE file");
    Wav wav;
    bool data = false;
    // The walk starts after the 12-byte RIFF header and goes on only while a whole 8-byte chunk
    // header is left, which u32(at + 4) relies on.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = u32(at + 4);
        // u16, u32 and memcpy check no bounds themselves; this test covers the chunk reads below.
        if (at + 8 + size > bytes.size()) return std::unexpected("chunk " + id + " runs past the file");
        if (id == "fmt " && size >= 16) {
            wav.format = u16(at + 8);
            wav.channels = u16(at + 10);
            wav.rate = u32(at + 12);
            // The chunk body starts at at + 8 and the bit depth lies 14 bytes into it, hence 22;
            // the byte rate and block size between are skipped.
            wav.bits = u16(at + 22);
        } else if (id == "data") {
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * 2);
            data = true;
        }
        // Chunks are padded to an even length: one of 5 bytes moves the walk on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (!data) return std::unexpected("no data chunk");
    return wav;
}

TEST(RepositorySounds,
     each_is_mono_16_bit_pcm_at_44_1_khz_of_a_fifth_to_two_and_a_half_seconds_and_never_clips) {
    const auto names = interface_sound_names();
    ASSERT_FALSE(names.empty()) << "the interface lists no sounds";
    for (const auto& name : names) {
        auto wav = read_wav(SOURCE_ROOT / SOUND_FOLDER / name);
        ASSERT_TRUE(wav) << name << ": " << wav.error();
        EXPECT_EQ(wav->format, 1) << name << " is not PCM";
        EXPECT_EQ(wav->channels, 1) << name;
        EXPECT_EQ(wav->rate, 44100u) << name;
        EXPECT_EQ(wav->bits, 16) << name;
        // Samples equal frames only in mono. The limits below come to 8820 and 110250 samples.
        const double seconds = static_cast<double>(wav->samples.size()) / 44100.0;
        EXPECT_GE(seconds, 0.2) << name;
        EXPECT_LE(seconds, 2.5) << name;
        int peak = 0;
        for (auto sample : wav->samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
        // Taking at least 1 keeps log10 away from zero, so a silent file reads about -90 dB and
        // fails as too quiet. A peak of 16384 gives -6.02 and just fails; 16423 passes.
        const double dbfs = 20.0 * std::log10(std::max(peak, 1) / 32768.0);
        EXPECT_GE(dbfs, -6.0) << name << " is too quiet for a hall";
        EXPECT_LE(dbfs, -0.5) << name << " is at the edge of clipping";
    }
}

}  // namespace
}  // namespace quorvanel::app::sound_test

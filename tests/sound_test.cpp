// Sound playback through SDL: the dummy output driver plays generated WAV files; an unknown driver
// stands for a machine without an audio device.
#include "src/sound.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>

#include "shell/core/app.hpp"
#include "src/app_commands.hpp"
#include "tests/support.hpp"

namespace quorvanel::app {
namespace {

namespace fs = std::filesystem;

// A mono 16-bit PCM WAV of `samples` silent samples at 8000 Hz.
void write_wav(const fs::path& file, std::uint32_t samples = 800) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data = samples * 2;
    out << "RIFF";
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
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 16) * 512));
}

class Sound : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder = dir.path() / "audio";
        fs::create_directories(folder);
        write_wav(folder / "15-sec.wav");
        write_wav(folder / "time-over.wav", 1600);
        write_wav(dir.path() / "outside.wav");
        std::ofstream(folder / "x.wav") << "this is only text\n";
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    test::TempDir dir;
    fs::path folder;
};

TEST_F(Sound, a_wav_plays_to_its_end_and_two_sounds_may_play_at_once) {
    auto played = play_sound(folder, "15-sec.wav");
    EXPECT_TRUE(played) << played.error().text();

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

    const std::vector<Uint8> whole(1600, 0);
    auto converted = convert_samples(sound, whole, out);
    ASSERT_TRUE(converted) << converted.error().text();
    EXPECT_FALSE(converted->empty());
}

TEST_F(Sound, a_name_that_is_not_a_plain_file_name_is_refused_before_anything_is_opened) {
    // Refused even with no audio output at all: the name is checked first.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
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

TEST_F(Sound, the_command_answers_null_or_the_errors_text_and_needs_no_state) {
    shell::App app;
    app.set_invoke_handler(make_invoke_handler(command_table()));
    auto call = [&](nlohmann::json args) {
        std::promise<shell::Answer> answer;
        app.invoke(shell::Invocation{"play_audio", std::move(args), nullptr,
                                     shell::Reply([&](shell::Answer a) { answer.set_value(std::move(a)); })});
        return answer.get_future().get();
    };
    // The command reads from "audio/" below the working directory.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    auto played = call({{"filename", "15-sec.wav"}});
    auto missing = call({{"filename", "none.wav"}});
    auto refused = call({{"filename", "../outside.wav"}});
    fs::current_path(before);

    EXPECT_TRUE(played.ok) << played.json;
    EXPECT_EQ(played.json, "null");
    EXPECT_EQ(missing.json, R"("No such file or directory")");
    EXPECT_EQ(refused.json, R"("invalid sound file name")");
}

}  // namespace
}  // namespace quorvanel::app

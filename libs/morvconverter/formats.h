#pragma once
// The formats the converter reads a file with: FFmpeg's demuxer and the extensions files
// of that format carry. A source is opened only with one of these demuxers, and the Add
// File dialog lists the extensions of those that hold pictures, so a format added here is
// offered there too. Plain data: the program reads it without loading the converter.
namespace morvconv {

enum class FormatKind {
    Video,    // holds moving pictures: offered by the Add File dialog
    Sound,    // sound alone: refused for having no picture
    Picture,  // a single still picture
};

struct ReadFormat {
    const char* demuxer;     // FFmpeg's name, as the demuxer gives it
    FormatKind kind;
    const char* extensions;  // without dots, separated by ";"
};

// Each reads the one file (or the bytes) it is handed and nothing else: containers,
// elementary streams, sound formats and single pictures. Lists and playlists (concat, HLS,
// DASH and their kind) name further files and open them, and picture sequences (image2)
// read files by a pattern: a downloaded "video" could splice in any file the user can
// read, open itself until no descriptor is left, or wait for ever on a named pipe.
inline constexpr ReadFormat kReadFormats[] = {
    {"asf", FormatKind::Video, "wmv;asf"},
    {"mov,mp4,m4a,3gp,3g2,mj2", FormatKind::Video, "3gp;3g2;mov;qt;mp4;m4v;f4v;mj2;psp;ismv"},
    {"mpeg", FormatKind::Video, "vob;mpg;mpeg;mpe;m2p"},
    {"flv", FormatKind::Video, "flv"},
    {"avi", FormatKind::Video, "avi;divx"},
    {"rm", FormatKind::Video, "rm;rmvb"},
    {"matroska,webm", FormatKind::Video, "mkv;webm;mk3d"},
    {"mpegts", FormatKind::Video, "ts;mts;m2ts;m2t;tp;trp"},
    {"mpegvideo", FormatKind::Video, "m1v;m2v;mpv"},
    {"ogg", FormatKind::Video, "ogv"},
    {"dv", FormatKind::Video, "dv;dif"},
    {"h264", FormatKind::Video, "h264;264;avc;h26l"},
    {"hevc", FormatKind::Video, "hevc;h265;265"},
    {"m4v", FormatKind::Video, "m4v"},
    {"gif", FormatKind::Video, "gif"},
    {"mp3", FormatKind::Sound, "mp3;mp2;m2a;mpa"},
    {"wav", FormatKind::Sound, "wav"},
    {"aac", FormatKind::Sound, "aac"},
    {"ac3", FormatKind::Sound, "ac3"},
    {"flac", FormatKind::Sound, "flac"},
    {"jpeg_pipe", FormatKind::Picture, "jpg;jpeg"},
    {"png_pipe", FormatKind::Picture, "png"},
    {"bmp_pipe", FormatKind::Picture, "bmp"},
};

}  // namespace morvconv

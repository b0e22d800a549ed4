#include "tools/runway_convert/input_file.h"

#include <zlib.h>

namespace {

constexpr unsigned ChunkBytes = 128 * 1024;

}  // namespace

InputFile::~InputFile() {
    if (file_ != nullptr) {
        gzclose(file_);
    }
}

bool InputFile::Open(const std::string& path) {
    file_ = gzopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return false;
    }
    gzbuffer(file_, ChunkBytes);
    // One byte before the chunk keeps the last character of the previous chunk, so that a
    // character just read can always be put back.
    buffer_.resize(1 + ChunkBytes);
    return true;
}

bool InputFile::Compressed() const {
    return file_ != nullptr && gzdirect(file_) == 0;
}

InputFile::int_type InputFile::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    if (file_ == nullptr || !fault_.empty()) {
        return traits_type::eof();
    }
    const bool keep = gptr() != nullptr && gptr() > eback();
    if (keep) {
        buffer_[0] = gptr()[-1];
    }
    char* const chunk = buffer_.data() + 1;
    const int got = gzread(file_, chunk, ChunkBytes);
    int code = Z_OK;
    const char* message = gzerror(file_, &code);
    if (code != Z_OK) {
        // Z_BUF_ERROR: the compressed data ends before its end mark.
        fault_ = code == Z_BUF_ERROR ? "the compressed data is cut short" : message;
    }
    if (got <= 0) {
        return traits_type::eof();
    }
    setg(keep ? buffer_.data() : chunk, chunk, chunk + got);
    return traits_type::to_int_type(*gptr());
}

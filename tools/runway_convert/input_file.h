// The converter's input file, read through zlib: a gzip-compressed file comes out decompressed,
// any other file as it is.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

struct gzFile_s;

class InputFile : public std::streambuf {
  public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False, with errno telling why, when the file cannot be opened.
    bool Open(const std::string& path);
    // Whether the file holds gzip-compressed data.
    bool Compressed() const;
    // What went wrong while reading (damaged or cut-short compressed data, a read error); empty
    // when nothing did. Reading stops at the fault as if the file ended there.
    const std::string& Fault() const { return fault_; }

  protected:
    int_type underflow() override;

  private:
    gzFile_s* file_ = nullptr;
    std::string fault_;
    std::vector<char> buffer_;
};

#pragma once

#include "common/result.h"
#include "library/decode_memory.h"
#include "library/image_codec.h"
#include "library/jpeg_direct.h"

// What an image's own headers say about its decoders, read from its start before any
// decoder is made: a decoder may keep far more than the file while it reads them (a
// PNG's compressed text inflates a thousandfold). Only image_codec.cpp uses these.
namespace easelry::library {

// The facts of `source`, a file of `format`: the size of its picture and of its decoded
// pixels, what its decoder lays out, and its metadata, counted (compressed text and
// profiles inflated) until it passes kMetadataLimit. `size_only` stops at the size.
// A file without the header of a picture fails.
Result<DecodeFacts> read_decode_facts(const ImageSource& source, ImageFormat format, bool size_only = false);

// The facts of a JPEG from its markers.
DecodeFacts jpeg_decode_facts(const jpeg::Cost& cost);

}  // namespace easelry::library

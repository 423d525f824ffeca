// SPDX-License-Identifier: MIT
// Binary PPM (P6), 8 bits a channel, top row first.
#include "sim/PpmWriter.h"

#include <cstdio>
#include <memory>

namespace sim {

bool WritePpm(const std::string& path, const Picture& picture) {
    // Written under a temporary name and renamed, so a reader never sees half a file.
    const std::string partial = path + ".part";
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(partial.c_str(), "wbe"),
                                                             &std::fclose);
        if (!file)
            return false;
        if (std::fprintf(file.get(), "P6\n%d %d\n255\n", kPictureWidth, kPictureHeight) < 0 ||
            std::fwrite(picture.data(), 1, picture.size(), file.get()) != picture.size())
            return false;
        if (std::fclose(file.release()) != 0)
            return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

} // namespace sim

// OpenMovie, DrawMovie, MovieWidth, MovieHeight, MoviePlaying and CloseMovie. Handles
// that are not open movies do nothing and give 0.
#include "runtime/graphics/movies/movie_commands.h"

#include <string>

#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/movies/gx_movie.h"
#include "runtime/host/arena.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/runtime_error.h"
#include "runtime/io/path_resolution.h"
#include "runtime/language/strings.h"

using namespace tarsk;

namespace {

// A handle converted to a pointer is accepted only if it is in the movie set. A closed or foreign
// handle gives nullptr, which makes every command below do nothing.
gxMovie* openMovie(int32_t handle) {
    auto* movie = fromHandle<gxMovie>(handle);
    return graphicsState().movies.count(movie) ? movie : nullptr;
}

}  // namespace

namespace tarsk {

// Every movie is closed while the set is walked, and the set is cleared only afterwards, so the
// loop never iterates a set it has changed.
void closeAllMovies() {
    for (gxMovie* movie : graphicsState().movies) gxMovie::close(movie);
    graphicsState().movies.clear();
}

}  // namespace tarsk

extern "C" {

// The path is resolved before opening. On failure 0 is returned and nothing enters the set.
int32_t _fopenmovie(tbString* file) {
    std::string path = resolvePath(stringTake(file));
    gxMovie* movie = gxMovie::open(path, currentHost()->audio());
    if (!movie) return 0;
    // Entered in the set before the handle is given out, so openMovie accepts it straight away.
    graphicsState().movies.insert(movie);
    return handleOf(movie);
}

int32_t _fdrawmovie(int32_t handle, int32_t x, int32_t y, int32_t width, int32_t height) {
    gxMovie* movie = openMovie(handle);
    bool playing = false;
    if (movie) {
        // Negative sizes (the default -1) mean the movie's own size. A width or height of 0 draws
        // nothing.
        playing = movie->drawInto(currentBuffer(), x, y, width < 0 ? movie->width() : width,
                                  height < 0 ? movie->height() : height);
    }
    // Events are pumped on every call, even for a bad or ended movie, and the program ends when
    // pumpEvents returns false.
    if (!currentHost()->pumpEvents()) endProgram();
    return playing ? 1 : 0;
}

int32_t _fmoviewidth(int32_t handle) {
    gxMovie* movie = openMovie(handle);
    return movie ? movie->width() : 0;
}

int32_t _fmovieheight(int32_t handle) {
    gxMovie* movie = openMovie(handle);
    return movie ? movie->height() : 0;
}

int32_t _fmovieplaying(int32_t handle) {
    gxMovie* movie = openMovie(handle);
    return movie && movie->playing() ? 1 : 0;
}

void _fclosemovie(int32_t handle) {
    gxMovie* movie = openMovie(handle);
    if (!movie) return;
    // Removed from the set before it is freed, so the set never holds a freed pointer.
    graphicsState().movies.erase(movie);
    gxMovie::close(movie);
}

}  // extern "C"

namespace tarsk {

#define ADD(signature, function) add(signature, reinterpret_cast<const void*>(function))
void movies_link(Registrar add) {
    ADD("%OpenMovie$file", _fopenmovie);
    ADD("%DrawMovie%movie%x=0%y=0%w=-1%h=-1", _fdrawmovie);
    ADD("%MovieWidth%movie", _fmoviewidth);
    ADD("%MovieHeight%movie", _fmovieheight);
    ADD("%MoviePlaying%movie", _fmovieplaying);
    ADD("CloseMovie%movie", _fclosemovie);
}
#undef ADD

}  // namespace tarsk

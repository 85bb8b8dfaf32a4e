// A file manager's request for a thumbnail, made through gnome-desktop's own thumbnail factory:
// it finds the thumbnailer entry, runs it under its bubblewrap sandbox and seccomp filter, and
// loads the picture. thumbnail_factory_probe MESH OUT.png; exit 0 with the picture written, 1
// with the factory's error on standard error.
#define GNOME_DESKTOP_USE_UNSTABLE_API
#include <libgnome-desktop/gnome-desktop-thumbnail.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: thumbnail_factory_probe MESH OUT.png\n");
        return 2;
    }
    GFile* file = g_file_new_for_commandline_arg(argv[1]);
    char* uri = g_file_get_uri(file);
    GnomeDesktopThumbnailFactory* factory =
        gnome_desktop_thumbnail_factory_new(GNOME_DESKTOP_THUMBNAIL_SIZE_LARGE);
    GError* error = nullptr;
    GdkPixbuf* picture = gnome_desktop_thumbnail_factory_generate_thumbnail(
        factory, uri, "model/x-kelo-skn", nullptr, &error);
    int status = 0;
    if (picture == nullptr) {
        std::fprintf(stderr, "no thumbnail: %s\n", error != nullptr ? error->message : "(no reason)");
        status = 1;
    } else if (!gdk_pixbuf_save(picture, argv[2], "png", &error, nullptr)) {
        std::fprintf(stderr, "cannot save %s: %s\n", argv[2], error->message);
        status = 1;
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    if (picture != nullptr) {
        g_object_unref(picture);
    }
    g_object_unref(factory);
    g_free(uri);
    g_object_unref(file);
    return status;
}

/* Creates COUNT empty files one after another in one new folder, each exclusively by name
 * (CREATE_NEW, as the restore creates its files), and prints the time of every 1000th
 * creation step. Built for Windows and run under Wine, it shows the cost of creating one
 * more file growing with the files already in the folder; built for Linux (O_EXCL), it
 * stays flat.
 *   x86_64-w64-mingw32-gcc -O2 -o create_in_folder.exe create_in_folder.c && wine create_in_folder.exe DIR 20000
 *   cc -O2 -o create_in_folder create_in_folder.c && ./create_in_folder DIR 20000 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
static double now(void) {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}
static int make_folder(const char* dir) { return CreateDirectoryA(dir, NULL) ? 0 : -1; }
static int create_new(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return -1;
    CloseHandle(h);
    return 0;
}
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}
static int make_folder(const char* dir) { return mkdir(dir, 0700); }
static int create_new(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return -1;
    return close(fd);
}
#endif

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: create_in_folder NEW_FOLDER COUNT\n");
        return 2;
    }
    const int count = atoi(argv[2]);
    if (make_folder(argv[1]) != 0) {
        fprintf(stderr, "cannot create the folder %s\n", argv[1]);
        return 1;
    }
    char path[4096];
    double start = now();
    double step = start;
    printf("files\tlast 1000 (s)\ttotal (s)\n");
    for (int i = 1; i <= count; ++i) {
        snprintf(path, sizeof path, "%s/deleted_file_%06d.jpg", argv[1], i);
        if (create_new(path) != 0) {
            fprintf(stderr, "cannot create %s\n", path);
            return 1;
        }
        if (i % 1000 == 0) {
            const double t = now();
            printf("%d\t%.3f\t%.3f\n", i, t - step, t - start);
            fflush(stdout);
            step = t;
        }
    }
    return 0;
}

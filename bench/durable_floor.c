/* The least a safe merger must do to its files, with nothing merged: read both inputs whole,
 * write as many bytes as the merged file holds to a new file beside the output, sync it, rename
 * it over the output and sync the folder. bench/run builds it with cc -O2 and times it beside the
 * merge.
 * Usage: durable-floor UP DOWN OUTPUT BYTES */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void fail(const char* what, const char* path) {
    fprintf(stderr, "durable-floor: %s: ", what);
    perror(path);
    exit(1);
}

/* The whole file in a malloc'd buffer, read() up to its size. */
static char* read_whole(const char* path, size_t* size) {
    int fd = open(path, O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        fail("open", path);
    }
    *size = (size_t)status.st_size;
    char* bytes = malloc(*size + 1);
    if (bytes == NULL) {
        fail("malloc", path);
    }
    size_t used = 0;
    while (used < *size) {
        ssize_t got = read(fd, bytes + used, *size - used);
        if (got <= 0) {
            fail("read", path);
        }
        used += (size_t)got;
    }
    close(fd);
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: durable-floor UP DOWN OUTPUT BYTES\n", stderr);
        return 2;
    }
    size_t sizes[2];
    char* inputs[2] = {read_whole(argv[1], &sizes[0]), read_whole(argv[2], &sizes[1])};
    const size_t total = (size_t)strtoull(argv[4], NULL, 10);
    const char* output = argv[3];

    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.floor.tmp", output);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        fail("create", temporary);
    }
    /* The inputs' bytes over and over, 64 KiB a write, up to the merged file's size. */
    enum { Chunk = 64 * 1024 };
    size_t written = 0;
    int input = 0;
    size_t offset = 0;
    while (written < total) {
        if (offset == sizes[input]) {
            input = 1 - input;
            offset = 0;
            continue;
        }
        size_t n = sizes[input] - offset;
        if (n > Chunk) {
            n = Chunk;
        }
        if (n > total - written) {
            n = total - written;
        }
        ssize_t put = write(fd, inputs[input] + offset, n);
        if (put <= 0) {
            fail("write", temporary);
        }
        written += (size_t)put;
        offset += (size_t)put;
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        fail("fsync", temporary);
    }
    if (rename(temporary, output) != 0) {
        fail("rename", output);
    }
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", output);
    char* slash = strrchr(folder, '/');
    if (slash == NULL) {
        strcpy(folder, ".");
    } else if (slash == folder) {
        folder[1] = '\0';
    } else {
        *slash = '\0';
    }
    int dir = open(folder, O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0) {
        fail("fsync", folder);
    }
    close(dir);
    return 0;
}

/* shot_compare.c - compares the picture area of a screenshot that the module wrote (a PNG:
 * the picture in a black canvas with a gray frame and a caption panel below it) with the
 * engine's own screenshot of the same frame (an uncompressed TGA), pixel by pixel.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 *
 *   rgoa_shot_compare <module.png> <engine.tga> <width> <height> <x%> <y%> <rate>
 *
 * width ... rate are the numbers of the server's request. The rectangle the module read is
 * worked out from them as the module does it (rate 1, 2 or 4; at most 82000 picture pixels;
 * sizes a multiple of the rate; placed at x% and y% of the free screen, y counted from the
 * bottom edge as the renderer counts rows), then every picture pixel is compared with the
 * screen pixel it was sampled from. Exit status 0 when every one is equal.
 */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct Picture {
    int width, height;
    unsigned char *rgb;   /* rows top first, 3 bytes a pixel */
} Picture;

static int readPng(const char *path, Picture *out) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        fprintf(stderr, "%s: not a PNG (%s)\n", path, image.message);
        return 0;
    }
    image.format = PNG_FORMAT_RGB;
    out->width = (int)image.width;
    out->height = (int)image.height;
    out->rgb = malloc(PNG_IMAGE_SIZE(image));
    if (!out->rgb || !png_image_finish_read(&image, NULL, out->rgb, 0, NULL)) {
        fprintf(stderr, "%s: cannot be read (%s)\n", path, image.message);
        png_image_free(&image);
        return 0;
    }
    return 1;
}

/* An uncompressed 24- or 32-bit TGA, as the engine writes its screenshots. */
static int readTga(const char *path, Picture *out) {
    unsigned char h[18];
    FILE *f = fopen(path, "rb");
    int bpp, topFirst, y, x;
    size_t rowBytes;
    unsigned char *row;
    if (!f) {
        fprintf(stderr, "%s: cannot be opened\n", path);
        return 0;
    }
    if (fread(h, 1, 18, f) != 18 || h[1] != 0 || h[2] != 2 || (h[16] != 24 && h[16] != 32)) {
        fprintf(stderr, "%s: not an uncompressed true-colour TGA\n", path);
        fclose(f);
        return 0;
    }
    out->width = h[12] | h[13] << 8;
    out->height = h[14] | h[15] << 8;
    bpp = h[16] / 8;
    topFirst = (h[17] & 0x20) != 0;
    fseek(f, 18 + h[0], SEEK_SET);
    rowBytes = (size_t)out->width * (size_t)bpp;
    row = malloc(rowBytes);
    out->rgb = malloc((size_t)out->width * (size_t)out->height * 3);
    if (!row || !out->rgb || out->width < 1 || out->height < 1) {
        fclose(f);
        free(row);
        return 0;
    }
    for (y = 0; y < out->height; ++y) {
        unsigned char *dst;
        if (fread(row, 1, rowBytes, f) != rowBytes) {
            fprintf(stderr, "%s: shorter than its header says\n", path);
            fclose(f);
            free(row);
            return 0;
        }
        dst = out->rgb + (size_t)(topFirst ? y : out->height - 1 - y) * (size_t)out->width * 3;
        for (x = 0; x < out->width; ++x) {   /* B, G, R in the file */
            dst[3 * x] = row[bpp * x + 2];
            dst[3 * x + 1] = row[bpp * x + 1];
            dst[3 * x + 2] = row[bpp * x];
        }
    }
    fclose(f);
    free(row);
    return 1;
}

static const unsigned char *pixel(const Picture *p, int x, int y) {
    return p->rgb + ((size_t)y * (size_t)p->width + (size_t)x) * 3;
}

static int gray(const unsigned char *p) { return p[0] == 127 && p[1] == 127 && p[2] == 127; }

int main(int argc, char **argv) {
    Picture shot, screen;
    int w, h, xp, yp, s, sw, sh, left, offX, offY, i, j, checked = 0, equal = 0, shown = 0;
    if (argc != 8) {
        fprintf(stderr, "usage: %s module.png engine.tga width height x%% y%% rate\n", argv[0]);
        return 2;
    }
    if (!readPng(argv[1], &shot) || !readTga(argv[2], &screen)) return 1;
    w = atoi(argv[3]);
    h = atoi(argv[4]);
    xp = atoi(argv[5]);
    yp = atoi(argv[6]);
    s = atoi(argv[7]);
    if (s < 1 || s == 3) s = 1;
    if (s > 4) s = 4;
    if (w < 10) w = 10;
    if (h < 10) h = 10;
    if (xp < 0 || xp > 100 || yp < 0 || yp > 100) {
        fprintf(stderr, "x%% and y%% outside 0 to 100 place the picture at random\n");
        return 2;
    }
    while (w * h / (s * s) > 82000) {
        w = w * 15 / 16;
        h = h * 15 / 16;
    }
    while (w % s) --w;
    while (h % s) --h;
    if (w > screen.width) w = screen.width;
    if (h > screen.height) h = screen.height;
    offX = (screen.width - w) * xp / 100;
    offY = (screen.height - h) * yp / 100;   /* from the bottom edge */
    sw = w / s;
    sh = h / s;
    left = (shot.width - sw) / 2;
    printf("module's PNG %dx%d, engine's screenshot %dx%d; the rectangle read: %dx%d at "
           "(%d,%d) from the bottom left, rate %d; picture %dx%d at (%d,10) in the canvas\n",
           shot.width, shot.height, screen.width, screen.height, w, h, offX, offY, s, sw, sh,
           left);
    if (shot.height != 10 + sh + 96 || shot.width < sw + 20 || (shot.width - sw) % 2) {
        printf("the canvas is not a %dx%d picture with its margins and caption panel\n", sw, sh);
        return 1;
    }
    if (!gray(pixel(&shot, 0, 0)) || !gray(pixel(&shot, shot.width - 1, shot.height - 1)) ||
        !gray(pixel(&shot, shot.width / 2, 10 + sh + 9))) {
        printf("the canvas has no gray frame or separating row\n");
        return 1;
    }
    for (i = 0; i < sh; ++i)
        for (j = 0; j < sw; ++j) {
            const int sx = offX + j * s;
            const int sy = screen.height - 1 - (offY + (sh - 1 - i) * s);   /* top first */
            const unsigned char *a = pixel(&shot, left + j, 10 + i), *b = pixel(&screen, sx, sy);
            ++checked;
            if (memcmp(a, b, 3) == 0) {
                ++equal;
            } else if (shown++ < 5) {
                printf("  differs: picture (%d,%d) = %d,%d,%d, screen (%d,%d) = %d,%d,%d\n", j, i,
                       a[0], a[1], a[2], sx, sy, b[0], b[1], b[2]);
            }
        }
    {   /* a blank picture would match a blank screen and prove nothing */
        int changes = 0;
        for (i = 0; i < sh; ++i)
            for (j = 1; j < sw; ++j)
                changes += memcmp(pixel(&shot, left + j, 10 + i), pixel(&shot, left + j - 1, 10 + i), 3) != 0;
        if (changes < sw * sh / 10) {
            printf("the picture is almost uniform (%d changes between neighbours)\n", changes);
            return 1;
        }
    }
    printf("%d of %d picture pixels equal the engine's screenshot at the points they were "
           "sampled from\n", equal, checked);
    return checked > 0 && equal == checked ? 0 : 1;
}

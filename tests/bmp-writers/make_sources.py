# Source pictures of the writer corpus: few colours, odd sizes, runs and
# single pixels mixed, so that every RLE writer uses runs, absolute runs and
# reaches the padding of odd-width rows.
import sys
from PIL import Image

COLOURS = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255),
           (255, 255, 0), (0, 255, 255), (255, 0, 255), (128, 128, 128),
           (128, 0, 0), (0, 128, 0), (0, 0, 128), (128, 128, 0), (0, 128, 128),
           (128, 0, 128), (192, 192, 192), (255, 128, 0), (0, 255, 128),
           (128, 0, 255), (255, 0, 128), (128, 255, 0), (0, 128, 255),
           (64, 64, 64), (255, 192, 192)]


def index_at(x, y, count):
    # Horizontal bands of runs, broken by a diagonal of single pixels.
    if (x + 2 * y) % 13 == 0:
        return (x * 7 + y) % count
    return (x // 9 + y // 6) % count


def make(name, width, height, count, alpha=False):
    mode = 'RGBA' if alpha else 'RGB'
    im = Image.new(mode, (width, height))
    for y in range(height):
        for x in range(width):
            c = COLOURS[index_at(x, y, count)]
            im.putpixel((x, y), c + ((255,) if alpha else ()))
    im.save(name)


out = sys.argv[1]
for w, h in ((101, 77), (33, 7)):
    make(f'{out}/src2-{w}x{h}.png', w, h, 2)
    make(f'{out}/src16-{w}x{h}.png', w, h, 16)
    make(f'{out}/src24-{w}x{h}.png', w, h, 24)
    make(f'{out}/src16a-{w}x{h}.png', w, h, 16, alpha=True)

total = 0
inside = 0
p = 0
while p < 100000:
    cell = p * 7919 % 100000
    col = cell % 400
    cx = col * 3 / 400 - 2.25
    cy = (cell - col) / 400 * 2.5 / 250 - 1.25
    x = y = t = 0.0
    steps = 0
    while x * x + y * y <= 4 and steps < 100:
        t = x * x - y * y + cx
        y = 2 * x * y + cy
        x = t
        steps = steps + 1
    total = total + steps
    if steps == 100:
        inside = inside + 1
    p = p + 1
print("%g %g" % (inside, total))

start = 0
total = 0
longest = 0
longest_start = 0
while start < 100000:
    start = start + 1
    n = float(start)
    steps = 0
    while n != 1:
        if n % 2 == 0:
            n = n / 2
        else:
            n = 3 * n + 1
        steps = steps + 1
    total = total + steps
    if steps > longest:
        longest = steps
        longest_start = start
print("%g %g %g" % (longest, longest_start, total))

c0 = c1 = c2 = c3 = c4 = 0
k = 0
while k < 3000000:
    m = k % 7
    if m == 0:
        c0 = c0 + 1
    else:
        if m == 1:
            c1 = c1 + 1
        else:
            if m < 4:
                c2 = c2 + 1
            else:
                if m == 4:
                    c3 = c3 + 1
                else:
                    c4 = c4 + 1
    k = k + 1
print("%g %g %g %g %g" % (c0, c1, c2, c3, c4))

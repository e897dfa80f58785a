local c0, c1, c2, c3, c4 = 0, 0, 0, 0, 0
local m
local k = 0
while k < 3000000 do
  m = k % 7
  if m == 0 then
    c0 = c0 + 1
  else
    if m == 1 then
      c1 = c1 + 1
    else
      if m < 4 then
        c2 = c2 + 1
      else
        if m == 4 then c3 = c3 + 1 else c4 = c4 + 1 end
      end
    end
  end
  k = k + 1
end
print(string.format("%g %g %g %g %g", c0, c1, c2, c3, c4))

local start, total, longest, longest_start = 0, 0, 0, 0
while start < 100000 do
  start = start + 1
  local n = start
  local steps = 0
  while n ~= 1 do
    if n % 2 == 0 then n = n / 2 else n = 3 * n + 1 end
    steps = steps + 1
  end
  total = total + steps
  if steps > longest then longest = steps; longest_start = start end
end
print(string.format("%g %g %g", longest, longest_start, total))

local total, inside = 0, 0
local p = 0
while p < 100000 do
  local cell = p * 7919 % 100000
  local col = cell % 400
  local cx = col * 3 / 400 - 2.25
  local cy = (cell - col) / 400 * 2.5 / 250 - 1.25
  local x, y, t = 0, 0, 0
  local steps = 0
  while x * x + y * y <= 4 and steps < 100 do
    t = x * x - y * y + cx
    y = 2 * x * y + cy
    x = t
    steps = steps + 1
  end
  total = total + steps
  if steps == 100 then inside = inside + 1 end
  p = p + 1
end
print(string.format("%g %g", inside, total))

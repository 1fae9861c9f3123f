object A: TX
  P = 1
end

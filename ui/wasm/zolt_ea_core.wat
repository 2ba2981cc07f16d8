;; The strategies' indicator core: simple and exponential moving average and relative strength
;; index over 64-bit float closes that the loader has written into linear memory. Every export
;; takes (byte offset of the first value, number of values, period, shift) and reads the values in
;; place; nothing is allocated here. The loader's script formulas run the same arithmetic in the
;; same order, so both paths agree to the last bit.
;; Assembled at build time with wabt's wat2wasm; the text is the source.
(module
  (memory (export "memory") 1 256)

  ;; Where the loader writes its values; reset before every call so memory use stays at the
  ;; largest single array.
  (global $heap (mut i32) (i32.const 1024))

  ;; Byte address of value j of the array at $off.
  (func $at (param $off i32) (param $j i32) (result i32)
    (i32.add (local.get $off) (i32.shl (local.get $j) (i32.const 3))))

  ;; True when the window of $p values ending $s before the newest does not exist. Compared as
  ;; n - p < s so that large periods and shifts cannot wrap around; a negative count or shift never
  ;; reads outside the array.
  (func $short (param $n i32) (param $p i32) (param $s i32) (result i32)
    (if (i32.le_s (local.get $p) (i32.const 0)) (then (return (i32.const 1))))
    (if (i32.lt_s (local.get $s) (i32.const 0)) (then (return (i32.const 1))))
    (if (i32.lt_s (local.get $n) (i32.const 0)) (then (return (i32.const 1))))
    (i32.lt_s (i32.sub (local.get $n) (local.get $p)) (local.get $s)))

  ;; Traps unless the n values from $off lie inside the memory: the loops below walk 32-bit byte
  ;; addresses ($a up to $end, 8 bytes a value), which must not wrap around. A trap is an error of
  ;; the call (the loader answers with the script formula), never a value read from elsewhere.
  (func $inside (param $off i32) (param $n i32)
    (if (i64.gt_u
          (i64.add (i64.extend_i32_u (local.get $off))
                   (i64.shl (i64.extend_i32_u (local.get $n)) (i64.const 3)))
          (i64.shl (i64.extend_i32_u (memory.size)) (i64.const 16)))
      (then (unreachable))))

  ;; Mean of x(n-p-s) ... x(n-s-1), summed oldest first.
  (func (export "zolt_sma") (param $off i32) (param $n i32) (param $p i32) (param $s i32) (result f64)
    (local $a i32) (local $end i32) (local $sum f64)
    (if (call $short (local.get $n) (local.get $p) (local.get $s))
      (then (return (f64.const nan))))
    (call $inside (local.get $off) (local.get $n))
    (local.set $end (call $at (local.get $off) (i32.sub (local.get $n) (local.get $s))))
    (local.set $a (i32.sub (local.get $end) (i32.shl (local.get $p) (i32.const 3))))
    (block $done
      (loop $next
        (br_if $done (i32.ge_u (local.get $a) (local.get $end)))
        (local.set $sum (f64.add (local.get $sum) (f64.load (local.get $a))))
        (local.set $a (i32.add (local.get $a) (i32.const 8)))
        (br $next)))
    (f64.div (local.get $sum) (f64.convert_i32_s (local.get $p))))

  ;; EMA over the p values ending at i = n-1-s, seeded with the first of them:
  ;; prev = x * k + prev * (1 - k), k = 2 / (p + 1).
  (func (export "zolt_ema") (param $off i32) (param $n i32) (param $p i32) (param $s i32) (result f64)
    (local $i i32) (local $a i32) (local $last i32) (local $k f64) (local $keep f64) (local $prev f64)
    (if (call $short (local.get $n) (local.get $p) (local.get $s))
      (then (return (f64.const nan))))
    (local.set $i (i32.sub (i32.sub (local.get $n) (i32.const 1)) (local.get $s)))
    (if (i32.lt_s (local.get $i) (i32.sub (local.get $p) (i32.const 1)))
      (then (return (f64.const nan))))
    (call $inside (local.get $off) (local.get $n))
    (local.set $k (f64.div (f64.const 2)
      (f64.add (f64.convert_i32_s (local.get $p)) (f64.const 1))))
    (local.set $keep (f64.sub (f64.const 1) (local.get $k)))
    (local.set $last (call $at (local.get $off) (local.get $i)))
    (local.set $a (call $at (local.get $off)
      (i32.add (i32.sub (local.get $i) (local.get $p)) (i32.const 1))))
    (local.set $prev (f64.load (local.get $a)))
    (local.set $a (i32.add (local.get $a) (i32.const 8)))
    (block $done
      (loop $next
        (br_if $done (i32.gt_u (local.get $a) (local.get $last)))
        (local.set $prev (f64.add
          (f64.mul (f64.load (local.get $a)) (local.get $k))
          (f64.mul (local.get $prev) (local.get $keep))))
        (local.set $a (i32.add (local.get $a) (i32.const 8)))
        (br $next)))
    (local.get $prev))

  ;; RSI of the last p differences by plain sums (no smoothing); a zero difference is a gain. The
  ;; shift is ignored: the index always ends at the newest value.
  (func (export "zolt_rsi") (param $off i32) (param $n i32) (param $p i32) (param $s i32) (result f64)
    (local $a i32) (local $end i32) (local $d f64) (local $gains f64) (local $losses f64)
    (if (i32.le_s (local.get $p) (i32.const 0)) (then (return (f64.const nan))))
    (if (i32.le_s (local.get $n) (local.get $p)) (then (return (f64.const nan))))
    (call $inside (local.get $off) (local.get $n))
    (local.set $end (call $at (local.get $off) (local.get $n)))
    (local.set $a (call $at (local.get $off) (i32.sub (local.get $n) (local.get $p))))
    (block $done
      (loop $next
        (br_if $done (i32.ge_u (local.get $a) (local.get $end)))
        (local.set $d (f64.sub
          (f64.load (local.get $a))
          (f64.load (i32.sub (local.get $a) (i32.const 8)))))
        (if (f64.ge (local.get $d) (f64.const 0))
          (then (local.set $gains (f64.add (local.get $gains) (local.get $d))))
          (else (local.set $losses (f64.sub (local.get $losses) (local.get $d)))))
        (local.set $a (i32.add (local.get $a) (i32.const 8)))
        (br $next)))
    (if (f64.eq (local.get $losses) (f64.const 0)) (then (return (f64.const 100))))
    (f64.sub (f64.const 100)
      (f64.div (f64.const 100)
        (f64.add (f64.const 1) (f64.div (local.get $gains) (local.get $losses))))))

  (func (export "zolt_reset_heap")
    (global.set $heap (i32.const 1024))))

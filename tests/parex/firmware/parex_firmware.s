; Stand-in firmware for the Par Excellence machine: just enough of the real
; program's visible behaviour (latch scan, LED multiplexing, buttons, board,
; side and search cells in RAM, level, options, set-up, thinking and the
; reply) to drive the Par Excellence module end to end.
; All state lives in RAM 0x0000-0x1FFF. Interface: README.md.

        .setcpu "65C02"
        .macpack longbranch

.ifndef PX_LEVEL
PX_LEVEL = 2            ; press of the level button that shows ranks 4+5 (0 never)
.endif
.ifndef PX_NEVER
PX_NEVER = 0            ; MOVE never makes it answer
.endif
.ifndef PX_BLINK
PX_BLINK = 0            ; after MOVE it blinks ranks 1 and 8 for ever
.endif
.ifndef PX_OPTION_C
PX_OPTION_C = 0         ; c1 in the options never changes option C
.endif
.ifndef PX_SIDE
PX_SIDE = 0             ; e1 in the options never changes the side to move
.endif
.ifndef PX_BOOK
PX_BOOK = 0             ; the book flag stays active after a set-up
.endif
.ifndef PX_KNIGHT
PX_KNIGHT = 0           ; its own promotions are to a knight
.endif

LATCH    = $4000        ; write: latch bit (address & 7) = data bit 0
INPORT   = $4000        ; read: bit 7 of row (address & 7), active low

BOARD    = $80          ; 0x88 board, rank 1 first: $80 + 16*r + f
SIDE     = $8B          ; 0x00 White, 0x10 Black
DEPTH    = $BD
SCORE2_HI = $DC
SCORE2_LO = $DD
REVERSED = $0E          ; board reversed flag, always 0 here
TYPES    = $0320        ; type of piece number n (0-11)
SCORE_LO = $0340
SCORE_HI = $0360
PV_FROM  = $06A0
PV_TO    = $0715
BOOK     = $0901        ; below 0x80: opening book active
MAILBOX  = $1F00
MBOX_OK  = $A5
EMPTY    = $80

BLINK_TICKS = 60        ; 100 ms toggle
SLOTS    = 10           ; LED time slots, one tick each

B_CLEAR  = $01
B_MOVE   = $02
B_KNIGHT = $04
B_BISHOP = $08
B_ROOK   = $10
B_QUEEN  = $20
B_SETUP  = $40

ST_GAME  = 0
ST_LEVEL = 1
ST_OPT   = 2
ST_ARMED = 3
ST_SETUP = 4
ST_THINK = 5
ST_SHOW  = 6
ST_QUERY = 7
ST_ANNOUNCE = 8

MV_PLAIN = 0
MV_CASTLE = 1
MV_EP    = 2
MV_PROMO = 3

; zero page
ticks    = $00          ; 2 bytes
blink_cnt = $02
blink_on = $03
slot     = $04
scan_col = $05          ; 0-7 files, 8 buttons
ev_sq    = $06          ; pending square press (0-63), $FF none
ev_btn   = $07          ; pending button presses (mask), 0 none
steady_r = $08
steady_f = $09
blink_r  = $0A
blink_f  = $0B
m_r      = $0C          ; IRQ scratch
m_f      = $0D
irq_cur  = $0F
prev     = $10          ; 9 bytes: inputs closed at the last scan of each selector
state    = $19
phase    = $1A
mv_from  = $1B          ; 0x88 squares
mv_to    = $1C
mv_x1    = $1D          ; rook from / pawn taken en passant
mv_x2    = $1E          ; rook to
mv_kind  = $1F
mv_prom  = $20          ; white type promoted to (2 n, 10 b, 8 r, 6 q)
opt_c    = $22
lvl      = $23
plies    = $25
t0       = $26          ; 2 bytes
elapsed  = $28          ; 2 bytes
rp_from  = $2A          ; reply, squares 0-63
rp_to    = $2B
rp_promo = $2C
rp_ok    = $2D
rp_mbox  = $2E
last_to  = $2F          ; 0x88 square of the last move the machine made
ev_lo    = $30          ; evaluation, 16-bit signed
ev_hi    = $31
mob_x    = $32
mob_cnt  = $33
tmp      = $34
tmp2     = $35
tmp3     = $36
vptr     = $37          ; 2 bytes
nodes    = $39          ; 4 bytes, BCD, low first
btn      = $3D
sq       = $3E

; Next 0x88 square after X; leaves X = $78 past h8.
.macro  NEXTSQ
        inx
        txa
        and #$08
        beq :+
        txa
        clc
        adc #8
        tax
:
.endmacro

; ---------------------------------------------------------------------------
        .segment "CONFIG"
cfg_magic:      .byte "PXFW"
cfg_version:    .byte 1
cfg_variant:    .byte PX_NEVER | (PX_BLINK << 1) | (PX_OPTION_C << 2) | (PX_SIDE << 3) | (PX_BOOK << 4) | (PX_KNIGHT << 5)
.if PX_LEVEL = 0
cfg_level:      .byte $FF
.else
cfg_level:      .byte PX_LEVEL
.endif
cfg_step:       .byte 7         ; depth step: 2^7 ticks

        .segment "SCRIPT"
; 64 entries of 4 bytes: ply ($FF any), from, to (0-63, a1 = 0), promotion
; (2 n, 3 b, 4 r, 5 q, other q). A from byte of 64 or more ends the table.
script:
        .res 256, $FF

        .segment "VECTORS"
        .word nmi, reset, irq

; ---------------------------------------------------------------------------
        .segment "HOOK"
; Called once per node of the search; its first instruction is the node hook.
node_hook:
        sed
        clc
        lda nodes
        adc #1
        sta nodes
        lda nodes + 1
        adc #0
        sta nodes + 1
        lda nodes + 2
        adc #0
        sta nodes + 2
        lda nodes + 3
        adc #0
        sta nodes + 3
        cld
        rts

; ---------------------------------------------------------------------------
        .code

reset:  sei
        cld
        ldx #$FF
        txs
        lda #0
        tax
@clr:
.repeat 32, P
        sta P * $100, x
.endrepeat
        inx
        bne @clr
        ; LEDs off (enables high), file a's read-back bit high
        lda #1
        sta LATCH + 4
        sta LATCH + 5
        sta LATCH + 7
        lda #$FF
        sta ev_sq
        lda #BLINK_TICKS
        sta blink_cnt
        jsr start_position
        cli
        ; fall through

main:   sei
        lda ev_btn
        stz ev_btn
        ldx ev_sq
        ldy #$FF
        sty ev_sq
        cli
        sta btn
        stx sq
        lda btn
        beq :+
        jsr on_button
:       lda sq
        bmi :+
        jsr on_square
:       lda state
        cmp #ST_THINK
        bne main
        jsr think_node
        bra main

nmi:    rti

; --- IRQ: LED slot, input scan ----------------------------------------------

irq:    pha
        phx
        phy
        inc ticks
        bne :+
        inc ticks + 1
:       dec blink_cnt
        bne :+
        lda #BLINK_TICKS
        sta blink_cnt
        lda blink_on
        eor #1
        sta blink_on
:       ldx slot
        inx
        cpx #SLOTS
        bcc :+
        ldx #0
:       stx slot
        ; LEDs shown now: steady ones, blinking ones in the toggle's on half
        lda steady_r
        ldy steady_f
        ldx blink_on
        beq :+
        ora blink_r
        tax
        tya
        ora blink_f
        tay
        txa
:       sta m_r
        sty m_f
        ; the slot-th lit LED: Y = 0-7 rank LEDs, 8-15 file LEDs, $FF none
        ldx slot
        ldy #0
@find:  lsr m_f
        ror m_r
        bcc @notlit
        dex
        bmi @found
@notlit:
        iny
        cpy #16
        bcc @find
        ldy #$FF
@found: sty irq_cur
        ; switch the lit LED off and scan one selector
        lda #1
        sta LATCH + 4
        sta LATCH + 5
        lda scan_col
        sta LATCH + 0
        lsr a
        sta LATCH + 1
        lsr a
        sta LATCH + 2
        lsr a
        sta LATCH + 3
        ldy irq_cur
        lda INPORT + 7
        asl a
        rol irq_cur
        lda INPORT + 6
        asl a
        rol irq_cur
        lda INPORT + 5
        asl a
        rol irq_cur
        lda INPORT + 4
        asl a
        rol irq_cur
        lda INPORT + 3
        asl a
        rol irq_cur
        lda INPORT + 2
        asl a
        rol irq_cur
        lda INPORT + 1
        asl a
        rol irq_cur
        lda INPORT + 0
        asl a
        rol irq_cur
        ; light this slot's LED: its selector, then its enable low
        cpy #$FF
        beq @dark
        tya
        and #7
        sta LATCH + 0
        lsr a
        sta LATCH + 1
        lsr a
        sta LATCH + 2
        lsr a
        sta LATCH + 3
        lda #0
        cpy #8
        bcs :+
        sta LATCH + 4
        bra @dark
:       sta LATCH + 5
@dark:  ; presses: inputs closed now that were open at the last scan
        ldx scan_col
        lda irq_cur
        eor #$FF
        sta irq_cur             ; closed now
        lda prev, x
        eor #$FF
        and irq_cur
        ldy irq_cur
        sty prev, x
        tay
        beq @next
        cpx #8
        bne @square
        ora ev_btn
        sta ev_btn
        bra @next
@square:
        sta m_r
        txa                     ; file
        ldy #0
:       lsr m_r
        bcs :+
        clc
        adc #8
        iny
        cpy #8
        bcc :-
:       sta ev_sq
@next:  inx
        cpx #9
        bcc :+
        ldx #0
:       stx scan_col
        ply
        plx
        pla
        rti

; --- board -----------------------------------------------------------------

start_position:
        ldx #7
:       lda back_rank, x
        sta BOARD, x
        ora #$10
        sta BOARD + $70, x
        lda #$40
        sta BOARD + $10, x
        lda #$50
        sta BOARD + $60, x
        lda #EMPTY
        sta BOARD + $20, x
        sta BOARD + $30, x
        sta BOARD + $40, x
        sta BOARD + $50, x
        dex
        bpl :-
        ; fall through

; Piece codes on the board become piece numbers with their types; a code
; that is none (or a 33rd piece) leaves the square empty.
convert:
        stz tmp
        ldx #0
@sq:    lda BOARD, x
        cmp #EMPTY
        beq @next
        ldy #11
:       cmp types_rom, y
        beq @found
        dey
        bpl :-
        bra @drop
@found: lda tmp
        cmp #32
        bcs @drop
        tya
        ldy tmp
        sta TYPES, y
        sty BOARD, x
        inc tmp
        bra @next
@drop:  lda #EMPTY
        sta BOARD, x
@next:  NEXTSQ
        cpx #$78
        bcc @sq
        rts

; Board square X (0x88) -> C set when it holds a piece of the side to move.
own_piece:
        lda BOARD, x
        bmi @no
        tay
        lda TYPES, y
        and #1
        asl a
        asl a
        asl a
        asl a
        eor SIDE
        bne @no
        sec
        rts
@no:    clc
        rts

; 0-63 in A -> 0x88 in A.
to_x88: sta tmp
        and #$38
        clc
        adc tmp
        rts

; Lights square A (0x88) steadily, nothing else.
show_square:
        pha
        and #7
        tax
        lda bits, x
        sta steady_f
        pla
        lsr a
        lsr a
        lsr a
        lsr a
        tax
        lda bits, x
        sta steady_r
        stz blink_r
        stz blink_f
        rts

leds_off:
        stz steady_r
        stz steady_f
        stz blink_r
        stz blink_f
        rts

; mv_from, mv_to set: mv_kind, mv_x1, mv_x2 from the board.
classify:
        lda #MV_PLAIN
        sta mv_kind
        ldx mv_from
        ldy BOARD, x
        lda TYPES, y
        lsr a
        cmp #2                  ; king
        bne @pawn
        lda mv_to
        sec
        sbc mv_from
        cmp #2
        beq @short
        cmp #$FE
        bne @done
        lda mv_from
        sec
        sbc #4
        sta mv_x1
        clc
        adc #3
        sta mv_x2
        bra @castle
@short: lda mv_from
        clc
        adc #3
        sta mv_x1
        dec a
        dec a
        sta mv_x2
@castle:
        lda #MV_CASTLE
        sta mv_kind
@done:  rts
@pawn:  cmp #0
        bne @done
        lda mv_to
        and #$70
        beq @promo
        cmp #$70
        beq @promo
        lda mv_to
        eor mv_from
        and #7
        beq @done
        ldx mv_to
        lda BOARD, x
        cmp #EMPTY
        bne @done
        lda SIDE
        beq :+
        txa
        clc
        adc #16
        bra :++
:       txa
        sec
        sbc #16
:       sta mv_x1
        lda #MV_EP
        sta mv_kind
        rts
@promo: lda #MV_PROMO
        sta mv_kind
        rts

; Plays the classified move on the board; side and ply move on.
apply_move:
        ldx mv_to
        lda #EMPTY
        sta BOARD, x            ; a captured piece is gone
        ldx mv_from
        ldy BOARD, x
        sta BOARD, x
        ldx mv_to
        sty BOARD, x
        lda mv_kind
        cmp #MV_CASTLE
        bne :+
        ldx mv_x1
        ldy BOARD, x
        lda #EMPTY
        sta BOARD, x
        ldx mv_x2
        sty BOARD, x
        bra @side
:       cmp #MV_EP
        bne :+
        ldx mv_x1
        lda #EMPTY
        sta BOARD, x
        bra @side
:       cmp #MV_PROMO
        bne @side
        lda TYPES, y
        and #1
        ora mv_prom
        sta TYPES, y
@side:  lda SIDE
        eor #$10
        sta SIDE
        inc plies
        rts

; --- buttons ---------------------------------------------------------------

on_button:
        lda state
        asl a
        tax
        jmp (button_tab, x)

button_tab:
        .word btn_game, btn_level, btn_opt, btn_armed, btn_setup, btn_think
        .word btn_none, btn_query, btn_announce

btn_game:
        lda phase
        cmp #5
        bne @idle
        ldx #3
:       lda btn
        cmp promo_buttons, x
        beq :+
        dex
        bpl :-
        rts
:       lda promo_types, x
        sta mv_prom
        jmp complete_operator
@idle:  lda btn
        cmp #B_CLEAR
        bne :+
        stz phase
        rts
:       ldx phase
        bne btn_none
        cmp #B_ROOK
        beq btn_level
        cmp #B_QUEEN
        beq @opt
        cmp #B_MOVE
        jeq think_start
        cmp #B_SETUP
        bne btn_none
        lda #ST_QUERY
        sta state
        jmp leds_off
@opt:   lda #ST_OPT
        sta state
        jmp show_options

btn_level:
        lda btn
        cmp #B_CLEAR
        beq to_game
        cmp #B_ROOK
        bne btn_none
        lda #ST_LEVEL
        sta state
        lda lvl
        inc a
        and #15
        sta lvl
        ; the configured press shows ranks 4 and 5, any other its number
        cmp cfg_level
        bne :+
        lda #$18
        bra :++
:       inc a
:       sta steady_r
        stz steady_f
        stz blink_r
        stz blink_f
btn_none:
        rts

to_game:
        stz state
        stz phase
        jmp leds_off

btn_opt:
        lda btn
        cmp #B_CLEAR
        beq to_game
        cmp #B_SETUP
        bne btn_none
        lda #ST_ARMED
        sta state
        jmp leds_off

btn_armed:
        lda btn
        cmp #B_CLEAR
        beq to_game
        rts

btn_setup:
        lda btn
        cmp #B_CLEAR
        bne btn_none
        jsr convert
.if PX_BOOK = 0
        lda #$80
        sta BOOK
.endif
        stz plies
        bra to_game

btn_think:
        lda btn
        cmp #B_MOVE
        bne btn_none
.if PX_BLINK
        lda #ST_ANNOUNCE
        sta state
        ; fall through
.elseif PX_NEVER
        rts
.else
        jmp answer
.endif

btn_announce:
        jsr leds_off
        lda #$81
        sta blink_r
        rts

btn_query:
        lda btn
        cmp #B_CLEAR
        beq to_game
        ; the piece on the last square the machine moved to, by its button
        ldx last_to
        ldy BOARD, x
        bmi @dark
        lda TYPES, y
        lsr a
        tay
        lda kind_buttons, y
        cmp btn
        bne @dark
        txa
        jmp show_square
@dark:  jmp leds_off

show_options:
        jsr leds_off
        lda opt_c
        beq :+
        lda #$04
        sta steady_f
:       rts

; --- squares ---------------------------------------------------------------

on_square:
        lda sq
        jsr to_x88
        sta sq
        lda state
        cmp #ST_GAME
        beq sq_game
        cmp #ST_OPT
        beq sq_opt
        cmp #ST_ARMED
        beq sq_armed
        cmp #ST_SHOW
        jeq sq_show
        rts

sq_opt: lda sq
        cmp #$02                ; c1: option C
        bne :+
.if PX_OPTION_C = 0
        lda opt_c
        eor #1
        sta opt_c
.endif
        jmp show_options
:       cmp #$04                ; e1: side to move
        bne :+
.if PX_SIDE = 0
        lda SIDE
        eor #$10
        sta SIDE
.endif
:       rts                     ; f1 and the rest: nothing to do here

sq_armed:
        lda sq
        cmp #$20                ; a3: empty board, the operator fills it
        bne @done
        ldx #0
@clr:   lda #EMPTY
        sta BOARD, x
        NEXTSQ
        cpx #$78
        bcc @clr
        lda #ST_SETUP
        sta state
@done:  rts

; The operator's move: from, to, then the rook or the pawn taken, or the
; promotion button.
sq_game:
        lda phase
        asl a
        tax
        jmp (game_tab, x)

game_tab:
        .word op_from, op_to, op_rook_from, op_rook_to, op_ep, btn_none

op_from:
        ldx sq
        jsr own_piece
        bcc :+
        stx mv_from
        lda #1
        sta phase
:       rts

op_to:  ldx sq
        cpx mv_from
        bne :+
        stz phase
        rts
:       jsr own_piece
        bcc :+
        stx mv_from
        rts
:       stx mv_to
        jsr classify
        lda mv_kind
        cmp #MV_CASTLE
        bne :+
        lda #2
        sta phase
        rts
:       cmp #MV_EP
        bne :+
        lda #4
        sta phase
        rts
:       cmp #MV_PROMO
        bne complete_operator
        lda #5
        sta phase
        rts

op_rook_from:
        lda sq
        cmp mv_x1
        bne :+
        lda #3
        sta phase
:       rts

op_rook_to:
        lda sq
        cmp mv_x2
        beq complete_operator
        rts

op_ep:  lda sq
        cmp mv_x1
        beq complete_operator
        rts

complete_operator:
        jsr apply_move
        stz phase
        lda opt_c
        bne :+
        jmp think_start         ; the machine answers the move
:       rts

; The machine's move on the LEDs: from, to, then the rook's squares or the
; pawn taken, each until pressed.
sq_show:
        lda phase
        asl a
        tax
        jmp (show_tab, x)

show_tab:
        .word sh_from, sh_to, sh_rook_from, sh_rook_to, sh_ep

sh_from:
        lda sq
        cmp mv_from
        bne :+
        lda #1
        sta phase
        lda mv_to
        jmp show_square
:       rts

sh_to:  lda sq
        cmp mv_to
        bne @no
        lda mv_kind
        cmp #MV_CASTLE
        bne :+
        lda #2
        sta phase
        lda mv_x1
        jmp show_square
:       cmp #MV_EP
        bne complete_machine
        lda #4
        sta phase
        lda mv_x1
        jmp show_square
@no:    rts

sh_rook_from:
        lda sq
        cmp mv_x1
        bne :+
        lda #3
        sta phase
        lda mv_x2
        jmp show_square
:       rts

sh_rook_to:
        lda sq
        cmp mv_x2
        beq complete_machine
        rts

sh_ep:  lda sq
        cmp mv_x1
        beq complete_machine
        rts

complete_machine:
        jsr apply_move
        lda mv_to
        sta last_to
        jmp to_game

; --- thinking --------------------------------------------------------------

think_start:
        lda #ST_THINK
        sta state
        sei
        lda ticks
        sta t0
        lda ticks + 1
        sta t0 + 1
        cli
        stz DEPTH
        stz SCORE2_HI
        stz SCORE2_LO
        jsr leds_off
        ldx #19
        lda #$FF
:       sta PV_FROM, x
        sta PV_TO, x
        dex
        bpl :-
        jsr pick_reply
        lda rp_ok
        beq :+
        lda rp_from
        jsr to_x88
        sta PV_FROM
        lda rp_to
        jsr to_x88
        sta PV_TO
:       rts

; One node: the hook, an evaluation of the board, then the search cells.
think_node:
        jsr node_hook
        jsr evaluate
        sei
        lda ticks
        sec
        sbc t0
        sta elapsed
        lda ticks + 1
        sbc t0 + 1
        sta elapsed + 1
        cli
        ; depth = 1 + elapsed >> step, at most 40
        lda elapsed + 1
        sta tmp2
        lda elapsed
        ldx cfg_step
:       lsr tmp2
        ror a
        dex
        bne :-
        ldx tmp2
        bne @cap
        cmp #40
        bcc :+
@cap:   lda #39
:       inc a
        sta DEPTH
        ; score word 0x8000 + evaluation + 4 x depth
        asl a
        asl a
        clc
        adc ev_lo
        sta SCORE_LO
        lda ev_hi
        adc #$80
        sta SCORE_HI
        rts

; Material (1/256 pawn) of the side to move minus the other's, plus the
; mobility of one piece, a different square each node.
evaluate:
        stz ev_lo
        stz ev_hi
        lda #<values
        sta vptr
        lda #>values
        sta vptr + 1
        ldx #0
@sq:    ldy BOARD, x
        bmi @next
        lda TYPES, y
        sta tmp
        asl a
        tay
        lda tmp
        and #1
        asl a
        asl a
        asl a
        asl a
        eor SIDE
        bne @theirs
        clc
        lda (vptr), y
        adc ev_lo
        sta ev_lo
        iny
        lda (vptr), y
        adc ev_hi
        sta ev_hi
        bra @next
@theirs:
        sec
        lda ev_lo
        sbc (vptr), y
        sta ev_lo
        iny
        lda ev_hi
        sbc (vptr), y
        sta ev_hi
@next:  NEXTSQ
        cpx #$78
        bcc @sq
        ; mobility of the piece on mob_x along the eight lines
        stz mob_cnt
        ldx mob_x
        lda BOARD, x
        bmi @skip
        ldy #7
@line:  lda mob_x
@step:  clc
        adc deltas, y
        bit #$88
        bne @endline
        tax
        lda BOARD, x
        cmp #EMPTY
        bne @endline
        inc mob_cnt
        txa
        bra @step
@endline:
        dey
        bpl @line
        lda mob_cnt
        clc
        adc ev_lo
        sta ev_lo
        bcc @skip
        inc ev_hi
@skip:  ldx mob_x
        NEXTSQ
        cpx #$78
        bcc :+
        ldx #0
:       stx mob_x
        rts

; The machine answers: the reply is shown from its from square.
answer: jsr pick_reply
        lda rp_ok
        beq @none               ; nothing to play: go on thinking
        lda rp_mbox
        beq :+
        stz MAILBOX
:       lda rp_from
        jsr to_x88
        sta mv_from
        lda rp_to
        jsr to_x88
        sta mv_to
        jsr classify
.if PX_KNIGHT
        lda #2
.else
        lda rp_promo
.endif
        ldx #0
:       cmp promo_codes, x
        beq :+
        inx
        cpx #3
        bcc :-
:       lda promo_types, x      ; none of n, b, r: a queen
        sta mv_prom
        lda #ST_SHOW
        sta state
        stz phase
        lda mv_from
        jmp show_square
@none:  rts

; Reply: the mailbox when valid, else the first applicable script entry,
; else a simple move of our own. -> rp_from, rp_to, rp_promo, rp_ok, rp_mbox
pick_reply:
        stz rp_ok
        stz rp_mbox
        lda MAILBOX
        cmp #MBOX_OK
        bne @table
        lda MAILBOX + 1
        sta rp_from
        lda MAILBOX + 2
        sta rp_to
        lda MAILBOX + 3
        sta rp_promo
        inc rp_mbox
        inc rp_ok
        rts
@table: ldy #0
@entry: lda script + 1, y
        cmp #64
        bcs @fallback
        lda script, y
        cmp #$FF
        beq :+
        cmp plies
        bne @skip
:       lda script + 1, y
        jsr to_x88
        tax
        phy
        jsr own_piece
        ply
        bcc @skip
        lda script + 2, y
        jsr to_x88
        tax
        phy
        jsr own_piece
        ply
        bcs @skip
        lda script + 1, y
        sta rp_from
        lda script + 2, y
        sta rp_to
        lda script + 3, y
        sta rp_promo
        inc rp_ok
        rts
@skip:  iny
        iny
        iny
        iny
        bne @entry
        ; fall through

; The first pawn push, knight jump or king step of the side to move, in
; board order (not checked for pins or check).
@fallback:
        ldx #0
@sq:    jsr own_piece
        bcc @nextsq
        lda TYPES, y
        lsr a
        beq @pawn
        cmp #1
        beq @knight
        cmp #2
        bne @nextsq
        ldy #7
        lda #<deltas
        bra @jumps
@knight:
        ldy #7
        lda #<knight_deltas
@jumps: sta vptr
        lda #>deltas
        sta vptr + 1
        stx tmp2
:       lda tmp2
        clc
        adc (vptr), y
        bit #$88
        bne @nextjump
        tax
        phy
        jsr own_piece
        ply
        bcc @found
@nextjump:
        dey
        bpl :-
        ldx tmp2
        bra @nextsq
@pawn:  txa
        ldy SIDE
        bne :+
        clc
        adc #16
        bra :++
:       sec
        sbc #16
:       bit #$88
        bne @nextsq
        stx tmp2
        tax
        lda BOARD, x
        cmp #EMPTY
        beq @found
        ldx tmp2
@nextsq:
        NEXTSQ
        cpx #$78
        bcc @sq
        rts
@found: ; tmp2 from, X to (0x88)
        txa
        jsr from_x88
        sta rp_to
        lda tmp2
        jsr from_x88
        sta rp_from
        lda #5
        sta rp_promo
        inc rp_ok
        rts

; 0x88 in A -> 0-63 in A.
from_x88:
        sta tmp
        and #7
        sta tmp3
        lda tmp
        lsr a
        and #$38
        ora tmp3
        rts

; ---------------------------------------------------------------------------
        .rodata

; first in the page: both tables share one high byte
deltas: .byte $F0, $F1, $01, $11, $10, $0F, $FF, $EF
knight_deltas:
        .byte $DF, $E1, $EE, $F2, $0E, $12, $1F, $21

back_rank:
        .byte $4C, $48, $4A, $4E, $4F, $4A, $48, $4C
; ROM types 0-11: the piece code of each
types_rom:
        .byte $40, $50, $48, $58, $4F, $5F, $4E, $5E, $4C, $5C, $4A, $5A
bits:   .byte $01, $02, $04, $08, $10, $20, $40, $80
; promotion buttons and codes (n b r q) and the white type of each
promo_buttons:
        .byte B_KNIGHT, B_BISHOP, B_ROOK, B_QUEEN
promo_codes:
        .byte 2, 3, 4, 5
promo_types:
        .byte 2, 10, 8, 6
; button of each kind (type >> 1): pawn, knight, king, queen, rook, bishop
kind_buttons:
        .byte 0, B_KNIGHT, 0, B_QUEEN, B_ROOK, B_BISHOP
; value of each type, 16-bit little-endian, 1/256 pawn
values: .word $0100, $0100, $0300, $0300, $0000, $0000
        .word $0900, $0900, $0500, $0500, $0300, $0300
